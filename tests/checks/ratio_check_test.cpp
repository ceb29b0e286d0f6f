/*
 * Tests the check that divides one image by another pixel by pixel and compares the ratios with a
 * threshold taken from a curve over the mean grey. Two stages judge the ratios, the second inside
 * the mask, and their verdicts are combined; contradicting stages leave the capture undecided. The
 * fixture keeps input, parameters and results between calls of Run, so a threshold stored by one
 * call is there for the next.
 */
#include "checks/ratio_check.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/painting.h"

namespace kel::test {
namespace {

using enum CheckVerdict;

// The second stage leaves out the last column and the last row, so it sees 100 × 20 pixels and one
// column is one percent of them.
constexpr Size kSize{101, 21};

/// A module's share of the check, and one pair of images for both stages.
class RatioCheck : public testing::Test {
 protected:
  std::optional<CheckVerdict> Run(const Image& a, const Image& b,
                                  CheckLevel level = CheckLevel::kUntilFlagged) {
    input.raw = {a, b};
    input.corrected = {a, b};
    input.mask = mask;
    input.checkLevel = level;
    return CheckIntensityRatio(input, params, results);
  }

  static Image Flat(int grey) { return Image(kSize, static_cast<uint8_t>(grey)); }

  /// `left` in the first `columns` columns, `right` in the others.
  static Image Split(int columns, int left, int right) {
    return Paint(kSize, [=](int x, int) { return x < columns ? left : right; });
  }

  Image mask{kSize, kMaskSet};
  RatioCheckInput input;
  RatioCheckParams params;
  RatioCheckResults results;
};

TEST(RatioCurve, HasItsKneeWhereTheLinesMeet) {
  EXPECT_NEAR(CalcRatioThreshold({}, 100), 0.80009, 1e-12);
  // The lower line is 0.00333 · grey + 0.46709 and reaches 1.1 at about 190.06, so 190 still lies
  // on it and 190.1 does not.
  EXPECT_NEAR(CalcRatioThreshold({}, 190), 1.09979, 1e-12);
  EXPECT_EQ(CalcRatioThreshold({}, 190.1), 1.1);
  // The upper slope multiplies the grey itself, not its distance from the knee: 1.1 + 0.001 · 200.
  EXPECT_NEAR(CalcRatioThreshold({.upperSlope = 0.001}, 200), 1.3, 1e-12);

  EXPECT_NEAR(CalcRatioThreshold({.slopeSwitch = true}, 118), 1.095794, 1e-12);
  EXPECT_EQ(CalcRatioThreshold({.slopeSwitch = true}, 119), 1.1);

  // A sensor with twice the ratio at half the grey: the curve doubles in height and halves in length.
  const RatioCurve rescaled{.slopeSwitch = true, .altGain = 2 * 1.00333, .altGrey = 69};
  EXPECT_NEAR(CalcRatioThreshold(rescaled, 50), 2 * 0.80009, 1e-12);
  EXPECT_NEAR(CalcRatioThreshold(rescaled, 96), 2.2, 1e-12);
}

TEST_F(RatioCheck, ConstantRatiosOnBothSidesOfTheCurve) {
  const struct {
    int a, b;
    CheckVerdict verdict;
  } cases[] = {{100, 124, kPass},    {100, 125, kFlagged},   {180, 168, kPass},
               {180, 169, kFlagged}, {200, 181, kPass},      {200, 182, kFlagged},
               {250, 227, kPass},    {220, 200, kUndecided}, {19, 19, kFlagged}};
  for (const auto& c : cases) {
    EXPECT_EQ(Run(Flat(c.a), Flat(c.b)), c.verdict) << c.a << " / " << c.b;
    EXPECT_NEAR(results.stage1->deviation, 0, 1e-5);
  }
}

TEST_F(RatioCheck, TracesBothStages) {
  Run(Flat(100), Flat(100));
  EXPECT_STREQ(
      results.trace.Text(),
      "  [ 0 (R=100.00% )  0 (D=0.000 )]  AAvg1=[ 100.000 ]  RTh1=[ 0.800 ]  St1=[ 1.000 0.000 2121 ]  "
      "AAvg2=[ 100.000 ]  RTh2=[ 0.800 ]  St2=[ 1.000 0.000 2000 ] ThParam=10.000     |   "
      "ExInfo[f0,f1,f2]=[ 0.0% 100.0% 0.0% ] [ RatioOver=0.00% Th=15.00% ]");
}

TEST_F(RatioCheck, CutsATraceThatDoesNotFit) {
  params.curve.upperBase = 1e300;
  params.curve.lowerOffset = 1e300;
  input.secondStageThreshold = 1e300;
  Run(Flat(200), Flat(100));
  EXPECT_EQ(std::strlen(results.trace.Text()), 999U);
}

TEST_F(RatioCheck, TheCurveReplacesTheStoredThreshold) {
  // kRatioOnly uses the stored threshold, which starts out above 1. The second call writes the
  // curve's 0.80009 over it, and the third passes on that value although the curve at grey 200
  // would ask for 1.1. The order of the three calls is the test.
  EXPECT_EQ(Run(Flat(100), Flat(100), CheckLevel::kRatioOnly), kFlagged);
  EXPECT_EQ(Run(Flat(100), Flat(100)), kPass);
  EXPECT_EQ(Run(Flat(200), Flat(200), CheckLevel::kRatioOnly), kPass);
}

TEST_F(RatioCheck, ScalesTheCurveInTheFirstStageOnly) {
  input.scaleCurve = true;
  // The ratio of 1 is below the unscaled 1.1, so the second stage flags while the scaled first
  // stage passes. The scaling must not be written back to the parameters.
  EXPECT_EQ(Run(Flat(200), Flat(200)), kUndecided);
  EXPECT_EQ(results.stage1Verdict, kPass);
  EXPECT_EQ(results.stage2Verdict, kFlagged);
  EXPECT_EQ(params.curve.upperBase, 1.1);
}

TEST_F(RatioCheck, EachStageToleratesItsShareOfLowRatios) {
  const struct {
    int lowColumns;
    // The first stage sees all 101 columns and flags once more than half are low: 50 / 101 passes,
    // 51 / 101 does not. The second tolerates 10 percent.
    CheckVerdict first, second;
  } cases[] = {{10, kPass, kPass}, {11, kPass, kFlagged}, {50, kPass, kFlagged}, {51, kFlagged, kFlagged}};
  for (const auto& c : cases) {
    Run(Split(c.lowColumns, 105, 115), Flat(100), CheckLevel::kRatioOnly);
    EXPECT_EQ(results.stage1Verdict, c.first) << c.lowColumns;
    EXPECT_EQ(results.stage2Verdict, c.second) << c.lowColumns;
    EXPECT_DOUBLE_EQ(results.measureD, c.lowColumns);
  }
}

TEST_F(RatioCheck, WidelySpreadRatiosDecideNothing) {
  // Both ratios lie well above the curve, so the spread decides: the deviation is about 0.115 here
  // and 0.125 in the next call.
  EXPECT_EQ(Run(Split(50, 112, 135), Flat(100)), kPass);
  EXPECT_EQ(Run(Split(50, 112, 137), Flat(100)), kUndecided);
}

TEST_F(RatioCheck, RatiosFarTooHighFlagTheFirstStage) {
  mask = {};
  // 15 of 101 columns are 14.9 percent and 16 are 15.8, on either side of the 15 percent allowed.
  EXPECT_EQ(Run(Split(15, 150, 145), Flat(100)), kPass);
  EXPECT_EQ(Run(Split(16, 150, 145), Flat(100)), kFlagged);
  EXPECT_EQ(Run(Split(16, 150, 145), Flat(100), CheckLevel::kRatioOnly), kPass);

  Run(Flat(100), Flat(200));
  // The ratio of 0.5 has already flagged, so kUntilFlagged stops before this measurement;
  // kEveryCheck goes on.
  EXPECT_FALSE(results.overRatio);
  Run(Flat(100), Flat(200), CheckLevel::kEveryCheck);
  EXPECT_TRUE(results.overRatio);
}

TEST_F(RatioCheck, ReadsASmallerMaskAtItsOwnSize) {
  // A third of the width gives a scale of 4, at which neither the mask's stride nor its height fits the
  // image.
  mask = Paint({33, 2}, [](int x, int) { return x >= 10 ? 255 : 0; });
  Run(Split(40, 50, 120), Flat(100), CheckLevel::kRatioOnly);
  // Columns 40 to 99 in the 8 rows that the two mask rows cover. The low ratios lie outside the
  // mask.
  EXPECT_EQ(results.stage2->count, 60 * 8);
  EXPECT_EQ(results.stage2Verdict, kPass);
}

TEST_F(RatioCheck, MeasuresNothingAcrossALevelGap) {
  input.secondLevel = 15;
  // A gap of 4 is measured and one of 5 is not, while a first level of 0 is exempt. Level 10 comes
  // last because the expectations after the loop read its results.
  for (const int level : {0, 11, 10}) {
    input.firstLevel = level;
    EXPECT_EQ(Run(Flat(120), Flat(100)), level == 10 ? kUndecided : kPass);
  }
  EXPECT_FALSE(results.stage1);
  EXPECT_STREQ(results.trace.Text(), "");
  EXPECT_NEAR(results.meanRatio, 1.2, 1e-9);
}

TEST_F(RatioCheck, NeedsAPairForEachStage) {
  const Image image = Flat(100);
  EXPECT_TRUE(CheckIntensityRatio({.corrected = {image, image}, .mask = mask}, params, results));
  EXPECT_FALSE(CheckIntensityRatio({.raw = {image, image}, .mask = mask}, params, results));
  EXPECT_FALSE(CheckIntensityRatio({.raw = {image, {}}}, params, results));
}

TEST(RatioPresets, OnlyKnownModesChangeTheCoefficients) {
  RatioCheckParams params{.thParam = 12.5};
  EXPECT_TRUE(SetRatioPresets(params, 2));
  EXPECT_FALSE(SetRatioPresets(params, 1));
  EXPECT_FALSE(SetRatioPresets(params, 5));
  // The two refused modes have changed nothing: these are still the values of mode 2.
  EXPECT_EQ(params.spreadLimit, 0.04);
  EXPECT_EQ(params.thParam, 10.0);
  EXPECT_TRUE(SetRatioPresets(params, 3));
  EXPECT_EQ(params.spreadLimit, 0.03);
}

TEST(RatioLevels, MayFallFurtherThanTheyRise) {
  EXPECT_EQ(CheckRatioLevels(10, 10, 8), LevelAgreement::kAgree);
  EXPECT_EQ(CheckRatioLevels(10, 12, 13), LevelAgreement::kAgree);
  EXPECT_EQ(CheckRatioLevels(10, 10, 12), LevelAgreement::kDiffer);
  EXPECT_EQ(CheckRatioLevels(10, 13, 12), LevelAgreement::kDiffer);
  EXPECT_EQ(CheckRatioLevels(12, 10, 8), LevelAgreement::kDiffer);
  EXPECT_EQ(CheckRatioLevels(0, 0, -1), LevelAgreement::kInvalid);
}

}  // namespace
}  // namespace kel::test
