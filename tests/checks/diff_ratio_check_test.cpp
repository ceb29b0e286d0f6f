/*
 * Tests the share of textured pixels in the dark spots of the central window, and the gradient
 * energy it rests on. Painted squares have a rim whose energy can be worked out by hand, so a
 * limit can be placed exactly on it or one above. The share is compared with a threshold that
 * depends on the distance, and a low share flags if enough spots have a strong rim.
 */
#include "checks/diff_ratio_check.h"

#include <gtest/gtest.h>

#include "checks/gradient_energy.h"
#include "support/painting.h"

namespace kel::test {
namespace {

/// Flat square spots of 11 × 11 pixels. At grey 40 the 40 pixels of each rim have an energy of 160², or
/// 2 · 120² in the corners, and the inside has none.
Image PaintSpots(int count, uint8_t grey = 40) {
  Image image(kCaptureSize);
  for (int i = 0; i < count; ++i) PaintSquare(image, 275 + 90 * (i % 2), 195 + 90 * (i / 2), 5, grey);
  return image;
}

TEST(DiffRatioCheck, ComparesTheTexturedShareWithAThresholdThatGrowsWithDistance) {
  // 40 / 121 is 0.3306: above the threshold of 0.329 at distance 43, but below the one at 44,
  // which flags.
  const auto closer = CheckCentreDiffRatio(PaintSpots(4), 43);
  EXPECT_DOUBLE_EQ(closer->ratio, 40.0 / 121);
  EXPECT_DOUBLE_EQ(closer->threshold, 0.329);
  EXPECT_EQ(closer->verdict, CheckVerdict::kPass);
  EXPECT_EQ(CheckCentreDiffRatio(PaintSpots(4), 44)->verdict, CheckVerdict::kFlagged);
}

TEST(DiffRatioCheck, FlagsOnlyWithThreeRimmedSpots) {
  EXPECT_EQ(CheckCentreDiffRatio(PaintSpots(3), 100)->verdict, CheckVerdict::kFlagged);
  EXPECT_EQ(CheckCentreDiffRatio(PaintSpots(2), 100)->verdict, CheckVerdict::kPass);
  // The sides of a rim have an energy of exactly 160² = 25600, so the limit is inclusive: one more
  // and no spot counts as rimmed.
  EXPECT_EQ(CheckCentreDiffRatio(PaintSpots(4), 100, {.energyPeakMin = 25600})->verdict,
            CheckVerdict::kFlagged);
  EXPECT_EQ(CheckCentreDiffRatio(PaintSpots(4), 100, {.energyPeakMin = 25601})->verdict, CheckVerdict::kPass);
  EXPECT_EQ(CheckCentreDiffRatio(Image(kCaptureSize, 100), 100)->verdict, CheckVerdict::kPass);
}

TEST(DiffRatioCheck, IgnoresTextureInsideTheRim) {
  Image image = PaintSpots(1);
  // Four single pixels of grey 70, two pixels in from the rim. Each gives its 8 neighbours an
  // energy, and the groups do not overlap.
  for (const int x : {272, 278}) {
    for (const int y : {192, 198}) image(x, y) = 70;
  }
  EXPECT_DOUBLE_EQ(CheckCentreDiffRatio(image, 50)->ratio, 40.0 / 121);
  // The rim peaks at 28800 in its corners, so a limit of 50000 leaves the spot without a rim and
  // the 32 textured pixels inside it count as well.
  EXPECT_DOUBLE_EQ(CheckCentreDiffRatio(image, 50, {.energyPeakMin = 50000})->ratio, (40.0 + 4 * 8) / 121);
}

TEST(DiffRatioCheck, RaisesTheLowerLimitsForABrighterSensor) {
  // 1400 / 1000 lifts the grey limit from 34 to 48, and an energy limit of 19000 to 37240: above the sides'
  // 192².
  EXPECT_EQ(CheckCentreDiffRatio(PaintSpots(1, 47), 50, {.referenceValue = 1000})->ratio, 0);
  EXPECT_DOUBLE_EQ(CheckCentreDiffRatio(PaintSpots(1, 48), 50, {.referenceValue = 1000})->ratio, 40.0 / 121);
  EXPECT_DOUBLE_EQ(
      CheckCentreDiffRatio(PaintSpots(1, 48), 50, {.energyLow = 19000, .referenceValue = 1000})->ratio,
      4.0 / 121);
  EXPECT_FALSE(CheckCentreDiffRatio(PaintSpots(1), 50, {.referenceValue = 100}));
}

TEST(DiffRatioCheck, NeedsItsWholeWindow) {
  EXPECT_FALSE(CheckCentreDiffRatio(Image({320, 239}), 50));
  EXPECT_TRUE(CheckCentreDiffRatio(Image({240, 240}), 50));
}

TEST(GradientEnergy, EachOperatorHasItsGainOnARamp) {
  // The slopes are 3 and 4, so a plain difference gives 3² + 4² = 25. Roberts takes the diagonals,
  // 7² + 1² = 50; Sobel and Prewitt multiply each slope by 8 and 6.
  const Image ramp = Paint({3, 3}, [](int x, int y) { return 1 + 3 * x + 4 * y; });
  const auto energy = [&](GradientOperator gradient) {
    return CalcGradientEnergy(ramp, ramp, gradient)(1, 1);
  };
  EXPECT_EQ(energy(GradientOperator::kDifference), 25);
  EXPECT_EQ(energy(GradientOperator::kRoberts), 2 * 25);
  EXPECT_EQ(energy(GradientOperator::kSobel), 64 * 25);
  EXPECT_EQ(energy(GradientOperator::kPrewitt), 36 * 25);
}

}  // namespace
}  // namespace kel::test
