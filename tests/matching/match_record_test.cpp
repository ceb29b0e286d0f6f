/*
 * Checks the records that matching works on: the point list with its distance map, line weights
 * and densest window, the refusal of bad templates, the reduction to a smaller scale, and the
 * splitting of lines into straight segments. Most cases draw lines, build a record from them and
 * compare it with hand-counted values. The map and the segments are also compared with slow
 * versions written out here, so a change to the results has to be made in both places.
 */
#include "matching/match_record.h"

#include <functional>

#include "fixtures.h"
#include "matching/direction_code.h"
#include "matching/reduction.h"
#include "support/random.h"
#include "template/mask_page.h"

namespace kel::test {
namespace {

TEST(MatchRecord, MapEqualsBruteForce) {
  const MatchRecord record = RecordOf(DrawLines(MakePalm(1), {.size = {131, 118}}));
  for (int y = 0; y < 118; ++y) {
    for (int x = 0; x < 131; ++x) {
      const auto squared = [&](const MatchPoint& p) { return (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y); };
      const int nearest = squared(std::ranges::min(record.points, {}, squared));
      // Several points can be equally near a pixel, so the squared distances are compared and not
      // the indices. The stored distance is in sixteenths of a pixel: a squared distance of 2
      // gives 16 * 1.414, rounded to 23.
      ASSERT_EQ(squared(record.points[record.pointMap(x, y).index]), nearest);
      ASSERT_EQ(record.pointMap(x, y).distance, std::lround(16 * std::sqrt(nearest)));
    }
  }
}

TEST(MatchRecord, ListsEachPixelOfTheRegionOnce) {
  // The region is 2 to 137. The second line crosses the first; the third leaves the region and the image.
  const MatchRecord record = RecordOf(
      ListOf({Chain({10, 20}, 1, 0, 20), Chain({15, 15}, 0, 1, 10), Chain({133, 50}, 1, 1, 10), {}}));
  EXPECT_EQ(record.region, (Box{2, 2, 136, 136}));
  // The second line loses (15, 20), which the first already holds, and the third keeps x from 133
  // to 137.
  ASSERT_EQ(record.points.size(), 20U + 9 + 5);
  EXPECT_EQ(record.points[record.pointMap(15, 20).index].line, 0);
  // Weights are relative to the longest line: 10 of 20 points give 127 * 10 / 20 = 63. The third
  // line counts with its 10 drawn points, not the 5 listed.
  EXPECT_EQ(record.lineWeights, (EngineVector<uint8_t>{127, 63, 63, 0}));
  EXPECT_EQ(record.longLineShare, 0.75);
  EXPECT_EQ(record.densestWindow, (GridCell{0, 0}));
  EXPECT_EQ(record.densestWindowCount, 29);
  EXPECT_EQ(record.points[2].direction, kUndefinedDirection);
  EXPECT_EQ(record.points[3].direction, 0);
  // Directions split 180 degrees into 256 steps, so vertical is 128 and diagonal 64. Points 23 and
  // 32 are the fourth of their lines; on the first line, too, the direction is known from the
  // fourth point on.
  EXPECT_EQ(record.points[23].direction, 128);
  EXPECT_EQ(record.points[32].direction, 64);
  EXPECT_EQ(record.points[32].cell, (GridCell{7, 3}));
}

TEST(MatchRecord, LineNumbersDoNotWrap) {
  EngineVector<Segment> lines(300);
  lines.back() = Chain({20, 20}, 1, 0, 9);
  // In 8 bits the number 299 would become 43.
  EXPECT_EQ(RecordOf(ListOf(lines)).points[0].line, 299);
}

TEST(MatchRecord, SpacingFollowsParallelLinesWithinItsBounds) {
  // The densest window is 68 pixels wide; the region of 136 gives the bounds 108.8 and 217.6.
  const std::pair<int, int> cases[] = {{2, 8 * 8}, {4, 108}, {8, 4 * 31}, {1, 16}};
  for (const auto& [pitch, spacing] : cases) {
    EngineVector<Segment> lines;
    for (int x = 2; x < 138; x += pitch) lines.push_back(Chain({static_cast<uint8_t>(x), 2}, 0, 1, 136));
    EXPECT_EQ(RecordOf(ListOf(lines)).spacing, spacing) << pitch;
  }
}

TEST(MatchRecord, LastOutlineAndMaskServeAllEntries) {
  FeatureSet features = DrawFeatures(MakePalm(1));
  features.veins.resize(3, DrawLines(MakePalm(2)));
  ASSERT_EQ(SetMaskRectangle(features.veins[0], {10, 10, 60, 60}, features.masks.emplace_back()),
            MaskResult::kSet);
  ErrorRecord error;
  const auto records = BuildMatchData(BuildPageList(features), MatchSide::kInput, {}, error).value();
  ASSERT_EQ(records.size(), 3U);
  for (const MatchRecord& record : records) {
    // The mask was made for the first entry and appended last, yet it must show in the records of
    // all three.
    EXPECT_EQ(record.pointMap(40, 40).distance, kExcludedDistance);
    EXPECT_NE(record.pointMap(90, 40).distance, kExcludedDistance);
  }
}

TEST(MatchRecord, RefusesInconsistentAndImpossibleTemplates) {
  using enum ErrorCode;
  const std::pair<std::function<void(FeatureSet&)>, ErrorCode> cases[] = {
      {[](FeatureSet& f) { f.veins.clear(); }, kStepFailed},
      {[](FeatureSet& f) { f.outlines.clear(); }, kStepFailed},
      {[](FeatureSet& f) { f.outlines[0].size.width = 141; }, kNotPossible},
      {[](FeatureSet& f) {
         // Both sizes agree, so the refusal comes from the size itself and not from a mismatch.
         f.veins[0].size = f.outlines[0].size = {65535, 65535};
       },
       kNotPossible},
      {[](FeatureSet& f) {
         f.veins[0].size = f.outlines[0].size = {0, 140};
       },
       kInvalidArgument},
      {[](FeatureSet& f) { f.veins[0].segment.clear(); }, kNotPossible},
      {[](FeatureSet& f) {
         // The 600 lines hold 72000 points but cover the same 120 pixels, so points are limited
         // before duplicates are dropped.
         f.veins[0].segment.assign(600, Chain({9, 9}, 1, 0, 120));
       },
       kNotPossible},
      {[](FeatureSet& f) {
         SetMaskRectangle(ListOf({}, {99, 99}), {9, 9, 60, 60}, f.masks.emplace_back());
       },
       kNotPossible}};
  for (const auto& damage : cases) {
    SCOPED_TRACE(&damage - cases);
    // Fresh features for each case keep one damage from hiding the next.
    FeatureSet features = DrawFeatures(MakePalm(1));
    damage.first(features);
    ErrorRecord error;
    EXPECT_FALSE(BuildMatchData(BuildPageList(features), MatchSide::kInput, {}, error));
    EXPECT_EQ(error.code, damage.second);
  }
}

TEST(Reduction, KeepsMarksAndFillsHoles) {
  // A frame around a hole, with one marked pixel; the last column and row make no whole block.
  Image raster({11, 7});
  for (int i = 1; i <= 5; ++i) raster(i, 1) = raster(i, 5) = raster(1, i) = raster(5, i) = 255;
  raster(5, 2) = 127;
  raster(10, 0) = raster(8, 6) = 255;
  ErrorRecord error;
  const Image reduced = ReduceRaster(raster, 2, error).value();
  ASSERT_EQ(reduced.GetSize(), (Size{5, 3}));
  // In the middle row the second block is the empty hole and becomes 255, while the third holds
  // both 127 and 255 and keeps the mark 127. The pixels set at (10, 0) and (8, 6) fall into the
  // cut-off column and row and leave no trace.
  const uint8_t expected[] = {255, 255, 255, 0, 0, 255, 255, 127, 0, 0, 255, 255, 255, 0, 0};
  EXPECT_TRUE(std::ranges::equal(reduced.Pixels(), expected));
  EXPECT_EQ(ReduceRaster(raster, 1, error), raster);
}

TEST(Reduction, RecordsAtHalfScaleGiveThePoseOfTheFullImages) {
  const PalmView full = {.size = {250, 240}, .scale = 2};
  const PalmView moved = {.size = {250, 240}, .degrees = 4, .scale = 2, .shift = {8, -6}};
  MatchParams params = ParamsFor(Driver::kOneStage);
  params.coordScale = 2;
  const SegmentList lines = DrawLines(MakePalm(1), full);
  EXPECT_EQ(RecordOf(lines, params).region, (Box{1, 1, 123, 118}));
  const MatchResult result = Match(Driver::kOneStage, lines, DrawLines(MakePalm(1), moved), params);
  EXPECT_EQ(result.scale, 2);
  EXPECT_EQ(result.firstSize, lines.size);
  // An error of 1.5 pixels in the reduced images is 3 pixels in the full ones.
  EXPECT_LT(PoseError(result, full, moved), 2 * 1.5);

  for (const auto& [scale, code] :
       {std::pair{0, ErrorCode::kInvalidArgument}, {245, ErrorCode::kNotPossible}}) {
    params.coordScale = scale;
    ErrorRecord error;
    EXPECT_FALSE(PrepareMatchRecord(MatchSide::kInput, lines, DrawOutline(lines.size), {}, params, error));
    EXPECT_EQ(error.code, code);
  }
}

TEST(StraightSegments, SplitAtCornersOfLongEnoughLines) {
  Segment corner = Chain({10, 10}, 1, 0, 30);
  for (const Point p : Chain({39, 11}, 0, 1, 29).point) corner.point.push_back(p);
  Segment eightPoints = Chain({10, 50}, 1, 0, 8);
  Segment ninePoints = Chain({10, 60}, 1, 0, 9);
  eightPoints.point[4].y = 52;
  ninePoints.point[4].y = 62;
  std::vector<std::pair<int, int>> found;
  for (const StraightSegment& s :
       ApproximateLineSegments(ListOf({corner, eightPoints, ninePoints, Chain({0, 0}, 1, 1, 11), {}}))) {
    found.emplace_back(s.length, s.angle);
  }
  // The bump in the line of eight points is ignored and leaves one segment of length 7. Nine
  // points are enough to split at the bump: (10, 60) to (14, 62) has length 4.47 and 26.6 degrees,
  // cut to 4 and 26, and the falling half gives 180 - 26 = 154.
  EXPECT_EQ(found, (decltype(found){{29, 0}, {29, 90}, {7, 0}, {4, 26}, {4, 154}, {14, 45}}));
}

/// The breakpoints of one line by 33 slots, a fill counter and a sort, written out once more.
std::vector<std::pair<Point, Point>> SplitBySlots(const std::vector<Point>& p) {
  std::array<int, 33> slots;
  slots.fill(-1);
  slots[0] = 0;
  slots[32] = static_cast<int>(p.size()) - 1;
  int fill = 1;
  const std::function<void(int, int)> split = [&](int s, int e) {
    if (fill >= 32) return;
    // Short pieces stay whole, and a piece that ends where it starts has no chord to measure from;
    // its zero length would be a divisor below. Even an unsplit piece uses up a slot.
    if (e - s < 8 || p[e] == p[s]) {
      slots[fill++] = -1;
      return;
    }
    const int64_t dx = p[e].x - p[s].x;
    const int64_t dy = p[e].y - p[s].y;
    int64_t largest = 0;
    int at = s;
    for (int k = s + 1; k < e; ++k) {
      const int64_t vx = p[k].x - p[s].x;
      const int64_t vy = p[k].y - p[s].y;
      const int64_t squared = dx * dx + dy * dy;
      // Ten times the squared distance of point k from the chord, in whole numbers. For a chord of
      // (8, 0) and a point at (4, 2) it is 10 * (20 * 64 - 32 * 32) / 64 = 40; the limit of 10
      // below means one pixel.
      const int64_t value =
          10 * ((vx * vx + vy * vy) * squared - (vx * dx + vy * dy) * (vx * dx + vy * dy)) / squared;
      if (value > largest) {
        largest = value;
        at = k;
      }
    }
    if (largest >= 10) {
      slots[fill++] = at;
      split(s, at);
      split(at + 1, e);
    } else {
      slots[fill++] = -1;
    }
  };
  split(0, slots[32]);
  std::ranges::sort(slots);
  std::vector<std::pair<Point, Point>> segments;
  for (size_t i = 0; i + 1 < slots.size(); ++i) {
    // Sorting moves the unused slots to the front, and equal neighbours, as from a line of one
    // point, make no segment.
    if (slots[i] != -1 && slots[i] < slots[i + 1]) segments.emplace_back(p[slots[i]], p[slots[i + 1]]);
  }
  return segments;
}

TEST(StraightSegments, AgreeWithTheSlotsOfARandomWalk) {
  Random random(5);
  for (int trial = 0; trial < 300; ++trial) {
    Segment line;
    Point at = {128, 128};
    const int turns = random.Int(0, 6);
    for (int i = random.Int(2, 400); i > 0; --i) {
      line.point.push_back(at);
      const int step = i % (turns + 1) == 0 ? random.Int(0, 7) : (i / 40) % 8;
      // The cast wraps at 256, so a walk that leaves the range jumps to the opposite side.
      at = {static_cast<uint8_t>(at.x + std::array{1, 1, 0, -1, -1, -1, 0, 1}[step]),
            static_cast<uint8_t>(at.y + std::array{0, 1, 1, 1, 0, -1, -1, -1}[step])};
    }
    std::vector<std::pair<Point, Point>> found;
    for (const StraightSegment& s : ApproximateLineSegments(ListOf({line})))
      found.emplace_back(s.start, s.end);
    ASSERT_EQ(found, SplitBySlots({line.point.begin(), line.point.end()})) << trial;
  }
}

TEST(StraightSegments, AreLimitedPerLineAndSpreadAsASample) {
  Segment zigzag;
  for (int i = 0; i < 2000; ++i) {
    zigzag.point.push_back({static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * i)});
  }
  const LineSegmentTable table = ApproximateLineSegments(ListOf({zigzag}));
  EXPECT_LE(table.size(), 32U);
  // Running out of slots must not cut off the rest of the line.
  EXPECT_EQ(table.back().end, zigzag.point.back());

  const StraightSegment three[] = {{.mid = {0, 0}}, {.mid = {3, 4}}, {.mid = {6, 8}}};
  // The midpoints are 5, 5 and 10 apart: the mean is 20 / 3, and the squared deviations, 50 / 3 in
  // total, are divided by 3 - 1. Two midpoints give a single distance, which is too few, hence 0
  // below.
  EXPECT_DOUBLE_EQ(CalcSegmentSpread(three).mean, 20.0 / 3);
  EXPECT_DOUBLE_EQ(CalcSegmentSpread(three).variance, 25.0 / 3);
  EXPECT_EQ(CalcSegmentSpread(std::span(three).first(2)).mean, 0);
}

}  // namespace
}  // namespace kel::test
