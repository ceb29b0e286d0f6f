#include "imaging/resize.h"

#include <gtest/gtest.h>

#include "support/images.h"

namespace kel {
namespace {

Image BlockMeans(const Image& image, const Image& mask, int factorX, int factorY) {
  return test::MakePlane({image.Width() / factorX, image.Height() / factorY}, [&](int blockX, int blockY) {
    int sum = 0;
    int pixels = 0;
    for (int i = 0; i < factorX * factorY; ++i) {
      const int x = blockX * factorX + i % factorX;
      const int y = blockY * factorY + i / factorX;
      if (mask(x, y) == 0) continue;
      sum += image(x, y);
      ++pixels;
    }
    return pixels > 0 ? sum / pixels : 0;
  });
}

TEST(Resize, DecimationTruncatesBlockMeans) {
  test::Random random(1);
  for (int round = 0; round < 100; ++round) {
    const Image image = test::RandomImage(random, test::RandomSize(random, 50));
    const Image mask = test::RandomMask(random, image.GetSize(), 0.3);
    const auto [factorX, factorY] = test::RandomSize(random, 5);
    ASSERT_EQ(DecimateImage(image, factorX, factorY),
              BlockMeans(image, Image(image.GetSize(), 1), factorX, factorY));
    ASSERT_EQ(DecimateImageMasked(image, mask, factorX, factorY), BlockMeans(image, mask, factorX, factorY));
  }
}

TEST(Resize, UpscalingRepeatsTheLastRowAndColumn) {
  EXPECT_EQ(UpscaleMask(test::DrawMask({"#.", ".#"}), 2, {5, 5}),
            test::DrawMask({"##...", "##...", "..###", "..###", "..###"}));
}

}  // namespace
}  // namespace kel
