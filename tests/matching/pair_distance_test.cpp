#include "matching/pair_distance.h"

#include "fixtures.h"
#include "matching/alignment.h"
#include "matching/coarse_search.h"
#include "matching/refinement.h"
#include "matching/rotation_candidates.h"
#include "matching/shift_distance.h"

namespace kel::test {
namespace {

constexpr AffineTransform kSame = AffinePart(kIdentityTransform);

TEST(PairDistance, IsTheMeanDistanceInTwiceTheSpacing) {
  EngineVector<Segment> lines;
  for (uint8_t x = 8; x < 130; x += 8) lines.push_back(Chain({x, 2}, 0, 1, 136));
  const MatchRecord record = RecordOf(ListOf(lines));
  const AffineTransform twoPixels = {1, 0, 2.0 / 140, 0, 1, 0};
  EXPECT_DOUBLE_EQ(CalcPairDistance(record, record, twoPixels)->distance, 16.0 / record.spacing);
  EXPECT_DOUBLE_EQ(CalcPairDistanceSampled(record, record, twoPixels, 4)->distance, 16.0 / record.spacing);
  EXPECT_EQ(CalcPairDistance(record, record, {1, 0, 2, 0, 1, 0})->distance, 0.5);
  EXPECT_FALSE(CalcPairDistance(record, record, {}));
  EXPECT_TRUE(CalcPairDistanceSampled(record, record, {}, 1));
}

TEST(PairDistance, PenalisesAWindowWithFewMatchedPoints) {
  const MatchRecord record = {.spacing = 100, .densestWindowCount = 30000};
  EXPECT_EQ(WindowDistance({10000, 0}, 1, record, record), 0.5);
  // The product behind this one does not fit 32 bits.
  EXPECT_DOUBLE_EQ(WindowDistance({8000, 8000 * 40}, 2, record, record), 0.2 * 20000 / 16000);
  EXPECT_DOUBLE_EQ(WindowDistance({20000, 20000 * 40}, 1, record, record), 0.2);
}

template <int kStep, int kRings, int kStride>
void ExpectShiftsAsMeasuredOneByOne(ShiftMeter<kStep, kRings, kStride> meter, const MatchRecord& first,
                                    const MatchRecord& second) {
  FixedAffine q = {1050, -190, 0, 190, 1050, 0};
  EngineVector<PixelPosition> positions;
  for (const MatchPoint& p : second.points) positions.push_back(ApplyFixedAffine(p.Position(), q));
  for (const PixelPosition centre : {PixelPosition{0, -22}, {-45, 10}, {50, -60}, {-400, 400}}) {
    const auto distances = meter.CalcShiftDistances(positions, centre);
    for (int j = -kRings; j <= kRings; ++j) {
      for (int i = -kRings; i <= kRings; ++i) {
        q[2] = static_cast<int16_t>(4 * (centre.x + i * kStep));
        q[5] = static_cast<int16_t>(4 * (centre.y + j * kStep));
        ASSERT_EQ(distances[j + kRings][i + kRings],
                  CalcFixedPairDistance(first, second, q, kStride).distance);
      }
    }
  }
}

TEST(ShiftMeter, EqualsThePairDistanceAtEveryTranslation) {
  const MatchRecord second = RecordOf(DrawLines(MakePalm(2)));
  for (const int width : {108, 109, 110}) {
    const MatchRecord first = RecordOf(DrawLines(MakePalm(1), {.size = {width, 101}}));
    ExpectShiftsAsMeasuredOneByOne(CoarseShiftMeter(first, second), first, second);
    ExpectShiftsAsMeasuredOneByOne(FineShiftMeter(first, second), first, second);
  }
}

TEST(RotationCandidates, FollowTheSegmentsAndFallBackOnEachWindowsFirst) {
  const LineSegmentTable target = {{.length = 20, .angle = 15}, {.length = 20, .angle = 119}};
  const LineSegmentTable source = {{.length = 20, .angle = 22}, {.length = 20, .angle = 126}};
  EXPECT_EQ(FindRotationCandidates(source, target), (std::array{-7, -20, 0, 1, 11}));
  EXPECT_EQ(FindRotationCandidatesFine({}, {}), (std::array{-20, -16, -12, -8, -4, 0, 1, 5, 9, 13, 17}));

  EXPECT_EQ(EstimateScale({40, 500}, {60, 500}), 1.15);
  EXPECT_EQ(EstimateScale({40, 600}, {60, 500}), 1.1);
  EXPECT_EQ(EstimateScale({}, {60, 500}), 1.0);
}

TEST(CoarseSearch, CachedSearchThatDidNotImproveCannotWin) {
  const MatchRecord first = RecordOf(DrawLines(MakePalm(3)));
  const MatchRecord second = RecordOf(DrawLines(MakePalm(4)));
  CoarseSearch search(first, second);
  const AffineTransform found = search.SearchRotationCandidates(std::array{-9, 9}, std::array{1.0});
  ASSERT_GT(CalcPairDistanceSampled(first, second, found, 3)->distance, 0.085);  // So both were searched.
  const int winner = found[3] > 0 ? 9 : -9;
  ASSERT_EQ(search.SearchRotationCandidates(std::array{winner, -winner}, std::array{1.0}), found);
  EXPECT_EQ(search.SearchRotationCandidates(std::array{-winner, winner}, std::array{1.0, 1.0}), found);
}

TEST(Alignment, MovesTowardsTheTruePoseUnlessItIsUndetermined) {
  const SyntheticPalm palm = MakePalm(4);
  const PalmView view = {.degrees = 1, .shift = {1, -1}};
  const MatchRecord first = RecordOf(DrawLines(palm));
  const auto aligned = AlignPointSets(first, RecordOf(DrawLines(palm, view)), kSame, 1);
  EXPECT_LT(PoseError(ToProjective(aligned->transform), {}, view),
            0.75 * PoseError(kIdentityTransform, {}, view));
  EXPECT_EQ(AlignPointSets(first, first, kSame, 1)->transform, kSame);
  EXPECT_EQ(AlignPointSets(first, RecordOf(ListOf({Chain({30, 64}, 1, 0, 80)})), kSame, 1)->transform, kSame);
}

TEST(Refinement, DescendsToTheTruePoseOrLeavesTheStartAlone) {
  const SyntheticPalm palm = MakePalm(4);
  const PalmView view = {.degrees = 2, .scale = 1.02, .shift = {1, -1}};
  const MatchRecord first = RecordOf(DrawLines(palm));
  const MatchRecord second = RecordOf(DrawLines(palm, view));
  const PoseHypothesis start = {.windowCells = {{2, 2}, {2, 2}}};
  ErrorRecord error;
  PoseHypothesis once = start;
  ASSERT_TRUE(RefineRegistration(first, second, once, {.refineIterations = 1}, error));
  EXPECT_EQ(once.transform, kIdentityTransform);
  PoseHypothesis refined = start;
  ASSERT_TRUE(RefineRegistration(first, second, refined, {}, error));
  EXPECT_LT(refined.distance, once.distance);
  EXPECT_LT(PoseError(refined.transform, {}, view), 1.0);

  for (const MatchTransform& hopeless :
       {MatchTransform{1, 0, 3, 0, 1, 0, 0, 0, 1}, {-1, 0, 0, 0, 1, 0, 0, 0, 1}}) {
    PoseHypothesis failed = {.transform = hopeless, .windowCells = start.windowCells};
    EXPECT_FALSE(RefineRegistration(first, second, failed, {}, error));
    EXPECT_EQ(failed.transform, hopeless);
  }
  EXPECT_FALSE(error.set);
}

}  // namespace
}  // namespace kel::test
