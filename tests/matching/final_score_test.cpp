#include "matching/final_score.h"

#include "fixtures.h"
#include "matching/displacement_field.h"
#include "matching/line_statistics.h"

namespace kel::test {
namespace {

PoseHypothesis ScoreInPlace(const MatchRecord& first, const MatchRecord& second) {
  PoseHypothesis pose = {.windowCells = {first.densestWindow, second.densestWindow}};
  ErrorRecord error;
  EXPECT_TRUE(CalcFinalMatchScore(first, second, pose, {}, error));
  return pose;
}

/// Short, well separated dashes of every slope, whose own pixels are the only perfect partners.
SegmentList Dashes(int length) {
  EngineVector<Segment> lines;
  for (int i = 0; i < 100; ++i) {
    const Point start = {static_cast<uint8_t>(10 + i % 10 * 12), static_cast<uint8_t>(10 + i / 10 * 12)};
    lines.push_back(Chain(start, i % 3 != 0 ? 1 : 0, i % 3 != 1 ? 1 : 0, length));
  }
  return ListOf(lines);
}

/// The terms that remain of the two-stage rigid model when every point matches exactly.
double ConstantTerms(const MatchRecord& record) {
  return -0.0233 - 0.0199 + 0.011407 + 0.008 * std::log(2 * record.longLineShare);
}

TEST(FinalScore, SelfMatchLeavesOnlyTheNegativeConstantTerms) {
  const MatchRecord record = RecordOf(Dashes(8));
  EXPECT_NEAR(ScoreInPlace(record, record).distance, ConstantTerms(record), 1e-12);
}

TEST(FinalScore, LinesWithoutDirectionsGetTheWorstAngle) {
  const MatchRecord record = RecordOf(Dashes(6));
  EXPECT_NEAR(ScoreInPlace(record, record).distance, ConstantTerms(record) + 45 * 256 * 2.3e-6, 1e-12);
}

TEST(FinalScore, FieldAbsorbsALocalShiftAndIsStoredColumnByColumn) {
  // Isolated points, so that every vote is unambiguous; those of the right half move down by 2.
  EngineVector<Segment> still;
  EngineVector<Segment> moved;
  for (uint8_t y = 6; y < 134; y += 6) {
    for (uint8_t x = 6; x < 134; x += 6) {
      still.push_back({.point = {{x, y}}});
      moved.push_back({.point = {{x, static_cast<uint8_t>(x < 70 ? y : y + 2)}}});
    }
  }
  const MatchRecord first = RecordOf(ListOf(still));
  const PoseHypothesis pose = ScoreInPlace(first, RecordOf(ListOf(moved)));
  EXPECT_EQ(pose.displacementField.value()[6 * 8 + 1], (Displacement{0, 2}));
  EXPECT_EQ(pose.displacementField.value()[1 * 8 + 6], (Displacement{0, 0}));
  EXPECT_LT(pose.distance, ScoreInPlace(first, first).distance + 0.005);
}

TEST(FinalScore, RefusesImpossibleSpansAndRadii) {
  const MatchRecord record = RecordOf(Dashes(8));
  for (const MatchParams& params : {MatchParams{.windowSpan = 0}, MatchParams{.displacementRadius = 0},
                                    MatchParams{.displacementRadius = INT32_MAX}}) {
    PoseHypothesis pose;
    ErrorRecord error;
    EXPECT_FALSE(CalcFinalMatchScore(record, record, pose, params, error));
    EXPECT_FALSE(error.set);
    EXPECT_FALSE(CalcWarpedMatchScore(record, record, {}, pose, params, error));
    EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
  }
}

TEST(DisplacementField, SmoothingAndSpreadWeighTheNeighbours) {
  WeightedField votes;
  votes.field[1] = {4, -3};
  votes.weights[1] = 3;
  votes.weights[8] = 1;
  EXPECT_EQ(CalcDisplacementSpread(votes)[0], 2 * (3 * 7 / 4));
  SmoothDisplacementField(votes);
  EXPECT_EQ(votes.field[0], (Displacement{2, -1}));
  EXPECT_EQ(votes.field[1], (Displacement{4, -3}));  // Its neighbours have no votes.
  EXPECT_EQ(votes.field[2], (Displacement{2, -2}));
}

TEST(DisplacementField, WeightsCountTheBitsOfTheVotes) {
  const std::pair<int32_t, int> cases[] = {{0, -1},       {1, 0},          {2, 1},          {3, 1},
                                           {1 << 30, 30}, {INT32_MAX, 30}, {INT32_MIN, -1}, {-1, 30}};
  for (const auto& [value, bit] : cases) EXPECT_EQ(HighestBit(value), bit) << value;
}

TEST(LineStatistics, UseTheBestOfTheMostMatchedLines) {
  // By count the means run 8, 2, 6, 1, 9, 0 and the default. The variance is that of 1 and 2.
  const Tally lines[] = {{0, 0}, {10, 0}, {20, 180}, {30, 30}, {40, 240}, {50, 100}, {60, 480}};
  EXPECT_EQ(CalcLineStatistics(lines, 101).meanSum, 3);
  EXPECT_EQ(CalcLineStatistics(lines, 101).variance, 0.5);
  EXPECT_EQ(CalcLineStatistics(std::span(lines).last(1), 101).meanSum, 8 + 101);
  EXPECT_EQ(CalcLineStatistics(std::span(lines).last(4), 101).variance, 5100);
}

}  // namespace
}  // namespace kel::test
