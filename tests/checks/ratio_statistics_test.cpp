// The pixels that the intensity-ratio check takes, and the statistics of their ratios, on a few pixels worked
// by hand.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "checks/ratio_check.h"

namespace kel::test {
namespace {

/// `row` in the first row, black below; the last column is black too and so outside the second stage.
Image FirstRow(const std::array<uint8_t, 5>& row) {
  Image image({6, 2}, 0);
  for (int x = 0; x < 5; ++x) image(x, 0) = row[x];
  return image;
}

TEST(RatioStatistics, PixelsAtTheFloorCountAndTheSpreadIsTheSampleDeviation) {
  // With the floor at 20: 20 / 40, 60 / 20 and 40 / 40 are taken; 19 / 40 and 30 / 19 are not.
  const Image a = FirstRow({20, 19, 60, 30, 40});
  const Image b = FirstRow({40, 40, 20, 19, 40});
  const Image mask({6, 2}, kMaskSet);
  RatioCheckParams params;
  ASSERT_EQ(params.greyFloor, 20U);
  RatioCheckResults results;
  ASSERT_TRUE(CheckIntensityRatio(
      {.raw = {a, b}, .corrected = {a, b}, .mask = mask, .checkLevel = CheckLevel::kUntilFlagged}, params,
      results));

  // Ratios 0.5, 3 and 1: mean 1.5; the squares' mean 10.25 / 3 less 2.25 is 7 / 6, times 3 / 2 is 7 / 4.
  for (const auto& stage : {results.stage1, results.stage2}) {
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->count, 3);
    EXPECT_DOUBLE_EQ(stage->mean, 1.5);
    EXPECT_NEAR(stage->deviation, std::sqrt(7.0) / 2, 1e-12);
  }

  // The mean grey takes every pixel of the first image at the floor or above: 150 / 4. The curve there gives
  // 0.00333 x 37.5 + 0.46709 = 0.591965, which two ratios reach and one does not exceed.
  EXPECT_NE(std::string(results.trace.Text()).find("AAvg1=[ 37.500 ]  RTh1=[ 0.592 ]"), std::string::npos)
      << results.trace.Text();
  EXPECT_NEAR(params.ratioThreshold, 0.591965, 1e-12);
  EXPECT_DOUBLE_EQ(results.shareR, 2.0 / 3);
  EXPECT_DOUBLE_EQ(results.measureD, 100.0 / 3);
}

}  // namespace
}  // namespace kel::test
