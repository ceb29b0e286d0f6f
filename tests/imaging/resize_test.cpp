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

// Tall blocks, up to and just beyond those whose column sums of white need all of 16 bits.
TEST(Resize, DecimationOfTallBlocksKeepsTheirSums) {
  test::Random random(2);
  for (const int factorY : {256, 257, 258}) {
    const Size size{37, 2 * factorY + 5};
    const Image white(size, 255);
    EXPECT_EQ(DecimateImage(white, 4, factorY), Image({9, 2}, 255)) << factorY;
    const Image image = test::MakePlane(size, [&](int, int) { return random.Int(200, 255); });
    EXPECT_EQ(DecimateImage(image, 3, factorY), BlockMeans(image, Image(size, 1), 3, factorY)) << factorY;
  }
}

TEST(Resize, UpscalingRepeatsTheLastRowAndColumn) {
  EXPECT_EQ(UpscaleMask(test::DrawMask({"#.", ".#"}), 2, {5, 5}),
            test::DrawMask({"##...", "##...", "..###", "..###", "..###"}));
}

}  // namespace
}  // namespace kel
