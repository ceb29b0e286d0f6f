/*
 * Checks which match settings a reset restores and which it keeps, and how the score flags choose
 * the score coefficients.
 */
#include "matching/match_params.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

TEST(MatchParams, DefaultsResetAllButTheEnginesOwnSettings) {
  MatchParams params = {.twoStage = false, .scoreFlag2 = 1, .matchMode = 3, .inputTag = 9, .matcherMB = 5};
  SelectScoreCoefficients(params);
  SetDefaultMatchParams(2, params);
  EXPECT_EQ(params.hypothesisCutFirst, 0.099);
  EXPECT_EQ(params.rigidScore.gate, 0.2075);
  EXPECT_EQ(params.inputTag, 0U);
  // twoStage began as false, so true proves the reset, while matchMode and matcherMB still hold
  // the values given above.
  EXPECT_TRUE(params.twoStage && params.matchMode == 3 && params.matcherMB == 5);
  for (const int unknown : {-2, 7}) {
    SetDefaultMatchParams(unknown, params);
    EXPECT_EQ(params.hypothesisCutFirst, 0.101);
  }
}

TEST(MatchParams, OnlyValidFlagsSelectScoreModels) {
  MatchParams params = {.scoreFlag1 = 1, .scoreFlag2 = 1, .scoreFlag3 = 2};
  SelectScoreCoefficients(params);
  EXPECT_EQ(params.rigidScore.angleCap, 45);
  // With the flag at 2 the cap was 45; the same call must now give 80.
  params.scoreFlag3 = 1;
  SelectScoreCoefficients(params);
  EXPECT_EQ(params.rigidScore.angleCap, 80);
  EXPECT_EQ(params.warpScore, ScoreModel{});
}

}  // namespace
}  // namespace kel
