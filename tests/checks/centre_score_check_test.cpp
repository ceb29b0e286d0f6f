/*
 * Checks the centre score, the share of textured pixels in the region where the ratio of two
 * images is plausible, and the verdict drawn from it. The second image is mostly a flat 100, so a
 * grey value of the first reads directly as a ratio in percent. Boundary greys are used in pairs,
 * one just inside a limit and one just outside.
 */
#include "checks/centre_score_check.h"

#include <gtest/gtest.h>

#include "support/painting.h"

namespace kel::test {
namespace {

constexpr Size kWindow{128, 96};

/// A chequerboard of 2 × 2 blocks in the first `columns` columns, `rest` in the others. Against a flat 100,
/// two greys far apart make every chequered pixel a textured one.
Image Chequered(int dark, int light, int columns = kWindow.width, int rest = 0) {
  return Paint(kWindow, [=](int x, int y) {
    // Integer division by 2 gives the block, and the parity of both block numbers its colour.
    return x >= columns ? rest : (x / 2 + y / 2) % 2 == 0 ? dark : light;
  });
}

std::optional<double> Score(const Image& a, const AreaRatioParams& params = {}) {
  ErrorRecord error;
  return CalcAreaRatioScore(a, Image(a.GetSize(), 100), params, error);
}

TEST(AreaRatioScore, IsTheTexturedShareOfThePlausibleRegion) {
  EXPECT_EQ(Score(Chequered(120, 120)), 0.0);
  // Ratios of 1.10 and 1.49 still count as plausible, while 1.09 and 1.50 further down do not.
  EXPECT_EQ(Score(Chequered(110, 149)), 100.0);
  // The right half at 130 is plausible but smooth, so it enters the region and not the textured
  // share. The tolerance covers the seam at column 64.
  EXPECT_NEAR(*Score(Chequered(110, 149, 64, 130)), 50, 2);
  EXPECT_EQ(Score(Chequered(120, 140, 64, 100)), 100.0) << "the right half is not plausible";
  EXPECT_EQ(Score(Chequered(109, 150)), 0.0) << "no ratio is plausible";
  // The flat image's own grey of 100 is not above this limit, so no pixel is left.
  EXPECT_EQ(Score(Chequered(110, 149), {.greyLow = 100}), 0.0);
  EXPECT_EQ(Score(Chequered(110, 149), {.textureThreshold = 24}), 0.0);
}

TEST(AreaRatioScore, ClosesGapsInTheRegionAndCountsTheirTexture) {
  // A slit two blocks wide from the top border to the middle: no hole, so only the closing takes it in.
  const Image slit = Paint(kWindow, [](int x, int y) { return x >= 60 && x < 64 && y < 48 ? 100 : 130; });
  const double open = *Score(slit, {.closingPasses = 0});
  const double closed = *Score(slit);
  EXPECT_GT(closed, open + 1);
  // Once the slit is closed, further passes change nothing, so a huge count must give the same
  // score.
  EXPECT_EQ(Score(slit, {.closingPasses = 2000000000}), closed);
}

TEST(AreaRatioScore, RefusesUnusableParameters) {
  EXPECT_TRUE(Score(Image({6, 100})));
  EXPECT_FALSE(Score(Image({5, 100})));
  for (const AreaRatioParams& params : std::initializer_list<AreaRatioParams>{
           {.decimation = 0}, {.decimation = 2000000000}, {.ratioLow = 15}, {.closingPasses = -1}}) {
    EXPECT_FALSE(Score(Image(kWindow), params));
  }
}

TEST(CentreScoreCheck, FlagsAScoreAboveTheThresholdInsideItsWindow) {
  const Image b(kCaptureSize, 100);
  const Image window = Chequered(110, 149);
  const Image a = Paint(kCaptureSize, [&](int x, int y) {
    // The window sits in the middle of the capture, with a smooth but plausible 130 around it.
    return window.Contains(x - 256, y - 192) ? window(x - 256, y - 192) : 130;
  });
  const auto result = CheckCentreScore(a, b, kWindow, {});
  EXPECT_EQ(result->verdict, CheckVerdict::kFlagged);
  EXPECT_STREQ(result->trace.Text(), "[ iRet=0 dScore=100.000% Th=64.000% ]");
  // The score must exceed the threshold: 100 against 100 passes. In a window of 256 × 192 the
  // chequered part is only a quarter, well below 64 percent.
  EXPECT_EQ(CheckCentreScore(a, b, kWindow, {.scoreThreshold = 100})->verdict, CheckVerdict::kPass);
  EXPECT_EQ(CheckCentreScore(a, b, {256, 192}, {})->verdict, CheckVerdict::kPass);
}

TEST(CentreScoreCheck, FlagsWhatItCannotScoreAndRefusesWhatItCannotCrop) {
  const Image image({100, 96}, 100);
  // Five pixels are too few to score, and the trace shows 9999 instead. The threshold is higher
  // still, so the flag comes from the failure and not from a comparison.
  const auto result = CheckCentreScore(image, image, {5, 5}, {.scoreThreshold = 10000});
  EXPECT_EQ(result->verdict, CheckVerdict::kFlagged);
  EXPECT_STREQ(result->trace.Text(), "[ iRet=-1 dScore=9999.000% Th=10000.000% ]");
  // A window wider than the image, or one without width, gives no result at all.
  EXPECT_FALSE(CheckCentreScore(image, image, kWindow, {}));
  EXPECT_FALSE(CheckCentreScore(image, image, {0, 5}, {}));
}

}  // namespace
}  // namespace kel::test
