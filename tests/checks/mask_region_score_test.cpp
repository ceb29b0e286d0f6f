/*
 * Tests the score that counts small spots inside a mask per thousand mask pixels, and the
 * Laplacian of Gaussian filter. The filter is checked against an exact surface and against an
 * image whose edges were extended by hand; the score is checked by planting a known number of
 * spots. An empty mask scores zero, while an image too small for the filter is refused with an
 * error record.
 */
#include "checks/mask_region_score.h"

#include <gtest/gtest.h>

#include "checks/laplacian_of_gaussian.h"
#include "support/painting.h"

namespace kel::test {
namespace {

constexpr Size kSize{100, 100};

Image PaintSpots(int count) {
  Image image(kSize, 150);
  // Squares of 5 × 5 pixels on a grid of pitch 16, five to a row. 25 is the most that fits in
  // kSize.
  for (int i = 0; i < count; ++i) PaintSquare(image, 18 + 16 * (i % 5), 18 + 16 * (i / 5), 2, 100);
  return image;
}

TEST(LaplacianOfGaussian, IsExactOnAParaboloid) {
  // The Laplacian of x² + 2y² is 6; the kernel of radius 7 reaches all of it from the centre.
  const Image bowl = Paint({15, 15}, [](int x, int y) { return Square(x - 7) + 2 * Square(y - 7); });
  EXPECT_NEAR(CalcLaplacianOfGaussian(bowl, 1).value()(7, 7), 6, 1e-4);
}

TEST(LaplacianOfGaussian, ContinuesTheEdgesOutwards) {
  const auto grey = [](int x, int y) { return (37 * x + 11 * y * y + x * y) % 256; };
  const Image image = Paint({40, 38}, grey);
  // The same image with its border pixels repeated 20 times on each side, so that the filter meets
  // real pixels where it would otherwise have to extend the edge itself.
  const Image framed = Paint(
      {80, 78}, [&](int x, int y) { return grey(std::clamp(x - 20, 0, 39), std::clamp(y - 20, 0, 37)); });
  const auto response = CalcLaplacianOfGaussian(image, 3).value();
  const auto expected = CalcLaplacianOfGaussian(framed, 3).value();
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) ASSERT_EQ(response(x, y), expected(x + 20, y + 20));
  }
}

TEST(MaskRegionScore, CountsPlantedSpotsPerThousandPixels) {
  ErrorRecord error;
  const Image mask(kSize, kMaskSet);
  for (const int spots : {1, 22, 23}) {
    const double score = CalcMaskRegionScore(mask, PaintSpots(spots), {}, error).value();
    EXPECT_DOUBLE_EQ(score, spots / 10.0);
    // The mask has 10000 pixels, so 22 spots score 2.2 and 23 score 2.3; the default threshold
    // lies between them.
    EXPECT_EQ(score >= MaskCheckParams{}.scoreThreshold, spots == 23);
  }
  EXPECT_EQ(CalcMaskRegionScore(mask, PaintSpots(22), {.minGroupSize = 100}, error), 0.0);
}

TEST(MaskRegionScore, LeavesOutSpotsOnTheOutlineAndBeyondIt) {
  // The mask ends on the second column of spots, so only the first counts.
  ErrorRecord error;
  // The mask holds columns 0 to 34 and the second column of spots spans 32 to 36. Five spots
  // remain on 3500 pixels, hence 5 / 3.5.
  const Image mask = Paint(kSize, [](int x, int) { return x < 35 ? 1 : 0; });
  EXPECT_DOUBLE_EQ(CalcMaskRegionScore(mask, PaintSpots(25), {}, error).value(), 5 / 3.5);
  EXPECT_EQ(CalcMaskRegionScore(Image(kSize), PaintSpots(25), {}, error), 0.0);
}

TEST(MaskRegionScore, FindsNoSpotInAnyFlatImage) {
  ErrorRecord error;
  const Image mask({40, 40}, kMaskSet);
  for (int grey = 0; grey < 256; ++grey) {
    ASSERT_EQ(CalcMaskRegionScore(mask, Image({40, 40}, static_cast<uint8_t>(grey)), {}, error), 0.0) << grey;
  }
}

TEST(MaskRegionScore, RefusesAnImageSmallerThanTheFilter) {
  ErrorRecord error;
  const Image image({100, 37}, kMaskSet);
  EXPECT_FALSE(CalcMaskRegionScore(image, image, {}, error));
  EXPECT_EQ(error.file, SourceFile{57});
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

}  // namespace
}  // namespace kel::test
