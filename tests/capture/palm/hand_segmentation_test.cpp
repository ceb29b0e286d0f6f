/*
 * Covers the separation of the hand from its background and the texture map that is computed on
 * it. Small synthetic images exercise the thresholds, the band-wise split, the choice and margins
 * of the largest region, and the rim in which texture is kept. The expected masks are built from
 * the same shapes as the inputs, so a shift of one pixel shows up.
 */
#include "capture/palm/hand_segmentation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "capture/palm/hand_bands.h"
#include "capture/palm/rim_texture.h"
#include "support/images.h"

namespace kel {
namespace {

TEST(HandSegmentation, ThresholdsFollowTheImageWithinTheirLimits) {
  const Size size{8, 8};
  const Image threeLevels = test::MakePlane(size, [](int x, int) { return x < 3 ? 10 : x < 5 ? 30 : 200; });
  // Columns of 10, 30 and 200 split after 30, the highest grey of the darker class. Limited to the
  // first five columns, the split falls after 10. A mask that selects nothing returns the
  // fallback, 40.
  EXPECT_EQ(CalcOtsuThreshold(threeLevels, {}, 40), 30);
  EXPECT_EQ(CalcOtsuThreshold(threeLevels, test::MakeMask(size, [](int x, int) { return x < 5; }), 40), 10);
  EXPECT_EQ(CalcOtsuThreshold(threeLevels, Image(size), 40), 40);

  // The threshold follows the image only between 50 and the limit passed in, here 60.
  EXPECT_EQ(CalcHandThreshold(Image({20, 20}, 30), {}, 60), 50);
  EXPECT_EQ(CalcHandThreshold(Image({20, 20}, 167), {}, 60), 55);
  EXPECT_EQ(CalcHandThreshold(Image({20, 20}, 250), {}, 60), 60);
}

TEST(HandSegmentation, BandsKeepGlareOnTheHandAndDropItBeside) {
  // The hand steps to the right from band to band; the two rows left over go with the last band.
  const Size size{80, 62};
  // The hand is 36 columns wide and starts at column 18, 22 or 26. Capping the band number at 2
  // puts rows 60 and 61 into the last band.
  const auto onHand = [](int x, int y) { return Size{36, 62}.Contains(x - 18 - 4 * std::min(y / 20, 2), y); };
  Image image =
      test::MakePlane(size, [&](int x, int y) { return onHand(x, y) ? 120 + 10 * ((x + y) % 2) : 5; });
  image(18, 0) = image(61, 61) = 250;  // On the hand's outermost columns.
  image(17, 0) = image(62, 61) = 130;  // As bright as the hand's brightest tenth.
  image(70, 30) = 125;

  Image expected = test::MakeMask(size, onHand);
  // At 125 this pixel clears the threshold of 50 but is dimmer than the 130 that marks glare, so
  // it stays although it lies beside the hand.
  expected(70, 30) = kMaskSet;
  ErrorRecord error;
  EXPECT_EQ(SplitHandBands(image, {}, 50, error), expected);
  // No pixel exceeds 250, so nothing is left.
  EXPECT_EQ(SplitHandBands(image, {}, 251, error), Image(size));
}

TEST(HandSegmentation, GivesTheLargestRegionWithMarginsInsideTheOutsideMask) {
  const Size size{160, 120};
  // A negative margin shrinks the block. The right side is given separately so that it can also be
  // cut off by the outside mask.
  const auto block = [size](int margin, int right) {
    return test::MakeMask(size, [=](int x, int y) {
      return x >= 50 - margin && x < right && y >= 20 - margin && y < 100 + margin;
    });
  };
  Image difference = block(0, 110);
  for (int i = 0; i < 16; ++i) {
    difference(70 + i % 4, 60 + i / 4) = 0;   // A hole,
    difference(4 + i % 4, 4 + i / 4) = 255;   // a speck,
    difference(140 + i % 4, 4 + i / 4) = 20;  // and stray light, which lifts the threshold above 0.
  }
  const Image image(size, 200);
  ErrorRecord error;

  const auto hand = SegmentHand({image, difference}, {}, error);
  ASSERT_TRUE(hand);
  // The hole is filled, the small regions are gone, and the mask lies 2 pixels inside the drawn
  // block.
  EXPECT_EQ(hand->mask, block(-2, 108));
  EXPECT_EQ(hand->dilatedMask, block(4, 114));

  const Image outside = test::MakeMask(size, [](int x, int) { return x < 101 || x > 130; });
  // Column 101 ends the region even though the margin would reach column 113.
  EXPECT_EQ(SegmentHand({image, difference, outside}, {}, error)->dilatedMask, block(4, 101));
}

TEST(RimTexture, TheRimIsWidestBelowTheBackground) {
  const Image mask = test::MakeMask({160, 120}, [](int x, int y) {
    return Size{100, 100}.Contains(x - 30, y - 10);
  });
  ErrorRecord error;
  const Image rim = *BuildRimMask(mask, error);
  // Column 80 lies 50 pixels from either side of the square, so only the upper and lower rims
  // show: 24 and 12 rows.
  for (int y = 10; y < 110; ++y) EXPECT_EQ(rim(80, y) != 0, y < 10 + 24 || y >= 110 - 12) << y;
  for (int x = 30; x < 130; ++x) EXPECT_EQ(rim(x, 60) != 0, x < 30 + 18 || x >= 130 - 18) << x;

  EXPECT_FALSE(BuildRimMask(Image({256, 120}), error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

TEST(RimTexture, IgnoresTheMiddleAndAppliesWeights) {
  // A dark line down a hand that fills the image has the texture 18.
  const Size size{160, 120};
  const Image image = test::MakePlane(size, [](int x, int) { return x == 80 ? 60 : 120; });
  SegmentedHand hand{.mask = Image(size, kMaskSet), .dilatedMask = Image(size, kMaskSet)};
  Image weights(size);
  weights(80, 10) = 128;
  weights(80, 11) = 255;
  ErrorRecord error;

  const Image rim = *CalcTextureMapRepaired({image, image, {}, weights}, hand, error);
  // A weight of 0 leaves the texture as it is; 128 scales it to 18 × 128 / 255, which is 9.
  EXPECT_EQ(rim(80, 9), 18);
  EXPECT_EQ(rim(80, 10), 9);
  EXPECT_EQ(rim(80, 11), 18);
  EXPECT_EQ(rim(80, 60), 0);
  EXPECT_EQ((*CalcTextureMapRepaired({image}, hand, error))(80, 60), 18)
      << "no rim without a difference image";

  // The next checks build on each other: first a single missing pixel, then an empty mask, which
  // gives the texture without a rim.
  hand.mask(80, 60) = 0;
  EXPECT_EQ((*CalcTextureMapRepaired({image, image}, hand, error))(80, 60), 0) << "too small a ring";
  hand.mask.Fill(0);
  EXPECT_EQ((*CalcTextureMapRepaired({image, image}, hand, error))(80, 60), 18);
}

}  // namespace
}  // namespace kel
