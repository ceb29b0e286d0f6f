/*
 * Tests the ratio of the long to the short axis that the check derives from the moments of the
 * bright area, and the verdict above 1.48.
 */
#include "checks/moment_check.h"

#include <gtest/gtest.h>

#include "support/painting.h"

namespace kel::test {
namespace {

TEST(MomentCheck, MeasuresTheAxisRatioOfAnEllipseAtAnyAngle) {
  for (const double ratio : {1.0, 1.47, 1.49, 3.0}) {
    for (const double angle : {0.0, 0.5, 0.8, 2.2}) {
      const Image ellipse = Paint(kCaptureSize, [&](int x, int y) {
        const double along = (x - 350) * std::cos(angle) + (y - 230) * std::sin(angle);
        const double across = (y - 230) * std::cos(angle) - (x - 350) * std::sin(angle);
        // Grey 60 inside and 59 outside pins the grey limit between them: if 59 counted too, the
        // frame would be measured instead of the ellipse.
        return Square(along) + Square(across * ratio) <= Square(220) ? 60 : 59;
      });
      const auto result = CheckMomentRatio(ellipse, {});
      EXPECT_NEAR(result->ratio, ratio, 0.003) << angle;
      EXPECT_EQ(result->verdict, FlaggedIf(ratio > 1.48)) << ratio << " at " << angle;
    }
  }
}

TEST(MomentCheck, GivesZeroForShapesWithoutWidth) {
  // A black image, a line one pixel high and a single pixel have no short axis to divide by.
  for (const Image& image :
       {Image(kCaptureSize), Paint(kCaptureSize, [](int, int y) { return y == 333 ? 255 : 0; }),
        Paint(kCaptureSize, [](int x, int y) { return x == 7 && y == 9 ? 255 : 0; })}) {
    EXPECT_STREQ(CheckMomentRatio(image, {})->trace.Text(), "[ MomentRatio=0.000 Th=1.480000 ]");
  }
}

TEST(MomentCheck, SumsDoNotWrapOnALargeImage) {
  // The squares of x alone add up to about 9 · 10¹² over this image, far beyond 32 bits.
  EXPECT_NEAR(CheckMomentRatio(Image({3000, 1000}, 255), {})->ratio, 3.0, 1e-5);
}

}  // namespace
}  // namespace kel::test
