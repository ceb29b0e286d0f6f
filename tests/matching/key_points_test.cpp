/*
 * Checks how key points are picked from line chains, how their descriptors count neighbours and
 * are compared, and how the lines of two images are paired through them. Describe builds the set
 * first and then fills in the descriptors, which need the finished set.
 */
#include "matching/key_points.h"

#include "fixtures.h"
#include "matching/correspondences.h"

namespace kel::test {
namespace {

KeyPointSet Describe(const SegmentList& lines, int selectionStep) {
  KeyPointSet keyPoints = BuildKeyPoints(RecordOf(lines), selectionStep);
  BuildShapeDescriptors(keyPoints);
  return keyPoints;
}

TEST(KeyPoints, AreEveryThirdPointInsideTheImage) {
  std::vector<std::pair<int, bool>> found;
  for (const KeyPoint& k : Describe(ListOf({Chain({10, 9}, 1, 0, 7), {}, Chain({130, 9}, 1, 0, 60)}), 4)) {
    found.emplace_back(k.position.x, k.described);
  }
  // The marks alternate through the whole set and do not restart with a line: 130 is the fourth
  // key point and has none, 133 is the fifth and has one.
  EXPECT_EQ(found,
            (decltype(found){
                {10, true}, {13, false}, {16, true}, {130, false}, {133, true}, {136, false}, {139, true}}));
}

TEST(KeyPoints, DescriptorCountsByRingAndDirection) {
  // From the first point, the second lies 5 pixels off and the third just out of range.
  const KeyPointSet k =
      Describe(ListOf({{.point = {{50, 50}}}, {.point = {{46, 47}}}, {.point = {{93, 51}}}}), 1);
  ShapeDescriptor expected{};
  expected[13 * 14] = expected[10 * 14 + 9] = 2048;
  EXPECT_EQ(k[0].descriptor, expected);
  // Seen from the other end the offset is reversed, so the count moves by half of the 14
  // directions, from 9 to 2.
  EXPECT_EQ(k[1].descriptor[10 * 14 + 2], 2048);
  EXPECT_EQ(CalcDescriptorDistance(k[0], k[1]), 2048);
  EXPECT_EQ(CalcDescriptorDistance(k[0], k[2]), 4096);  // Their cells lie too far apart.
}

TEST(KeyPoints, DistanceEqualsWholeNumberArithmetic) {
  KeyPoint a = {.described = true};
  KeyPoint b = a;
  for (int v = 0; v <= 4096; v += v < 32 ? 1 : 127) {
    for (int u = 4096; u > 0; u -= u > 4000 ? 1 : 31) {
      a.descriptor[0] = a.descriptor[1] = static_cast<uint16_t>(u);
      b.descriptor[0] = b.descriptor[1] = static_cast<uint16_t>(v);
      // The same two counts stand in two cells, so half the sum over both equals the value of one.
      // As u stays above 0, the divisor is never zero.
      ASSERT_EQ(CalcDescriptorDistance(a, b), (u - v) * (u - v) / (u + v));
    }
  }
}

TEST(Correspondences, PairTheSamePlacesAndIgnoreEmptyLines) {
  const SyntheticPalm palm = MakePalm(1);
  SegmentList source = DrawLines(palm);
  // Gives the drawn lines other numbers than in the second image, so pairing by equal line number
  // would fail.
  source.segment.insert(source.segment.begin(), 40, {});
  const KeyPointSet from = Describe(source, 4);
  const KeyPointSet to = Describe(DrawLines(palm, {.shift = {5, -3}}), 1);
  ErrorRecord error;
  const Correspondences pairs = MatchLineKeyPoints(from, to, 0.34, error).value();
  EXPECT_EQ(pairs.size(), 14U);  // Of 40 lines.
  for (const auto [a, b] : pairs) EXPECT_EQ((PixelPosition{b.x - a.x, b.y - a.y}), (PixelPosition{5, -3}));
  EXPECT_EQ(MatchLineKeyPoints(from, to, 1, error)->size(), 20U);
  EXPECT_TRUE(MatchLineKeyPoints(from, {}, 1, error)->empty());
  EXPECT_FALSE(MatchLineKeyPoints(from, to, 1.1, error));
}

}  // namespace
}  // namespace kel::test
