/*
 * Pins the edges of score handling: where a match begins, how a score turns into a security level,
 * and how two results merge into one outcome.
 */
#include "identify/scores.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

namespace kel {
namespace {

TEST(Scores, AMatchReachesTheThresholdAndLiesAboveTheFloor) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(IsMatch(-0.2, -0.2));
  EXPECT_FALSE(IsMatch(-0.2001, -0.2));
  // The threshold itself still matches, but the floor of -0.3 does not, however low the threshold
  // is set.
  EXPECT_TRUE(IsMatch(-0.299, -5));
  EXPECT_FALSE(IsMatch(-0.3, -5));
  EXPECT_FALSE(IsMatch(kNan, -0.2));
  EXPECT_FALSE(IsMatch(0, kNan));
}

TEST(Scores, SecurityLevelsCountTenthsOfTheLevelBase) {
  // With a base of -0.2 a tenth is 0.02: -0.18 lies one tenth above the base and gives 2000, while
  // -0.021 lies 8.95 tenths above and is cut down to 9000.
  const std::pair<double, uint32_t> cases[] = {
      {-1e9, 1000},   {-0.3, 1000},   {-0.2, 1000}, {-0.19, 1000}, {-0.18, 2000},       {-0.1, 6000},
      {-0.021, 9000}, {-0.02, 10000}, {0.0, 10000}, {0.05, 10000}, {-0.18000042, 2000}, {-0.18000052, 1000}};
  for (const auto& [score, level] : cases) EXPECT_EQ(CalcSecurityLevel(score, -0.2), level) << score;
}

TEST(Scores, AValidOutcomeKeepsItsBetterScoreButTakesTheThreshold) {
  MatchOutcome outcome{.similarity = 1};
  UpdateOutcome(outcome, {.score = -0.1, .threshold = -0.18, .levelBase = -0.2});
  UpdateOutcome(outcome, {.score = -0.15, .threshold = -0.17, .levelBase = -0.2});
  EXPECT_EQ(outcome.valid, 1U);
  EXPECT_EQ(outcome.similarity, double{-0.1F});
  EXPECT_EQ(outcome.securityLevel, 6000U);
  EXPECT_EQ(outcome.threshold, -0.17);
}

}  // namespace
}  // namespace kel
