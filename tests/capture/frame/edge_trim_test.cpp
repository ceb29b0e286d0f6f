/*
 * Tests smoothing that averages only over what is present, and trimming that takes dark pixels off
 * each side of a mask, judged by smoothed grey values. Trimming returns the number of pixels kept:
 * 0 means that none are left, an empty result that the input was refused.
 */
#include "capture/frame/edge_trim.h"

#include <gtest/gtest.h>

#include "capture/frame/masked_smoothing.h"
#include "support/images.h"
#include "support/random.h"

namespace kel {
namespace {

using test::WithBox;

TEST(MaskedSmoothing, LeavesOutWhatIsMissing) {
  const int values[] = {10, kMissing, 15, kMissing, kMissing, kMissing, 0};
  // Each place gets the rounded mean of the values within one step, so the gap between 10 and 15
  // becomes 13. The fifth place has only gaps around it and stays missing.
  EXPECT_EQ(SmoothMasked1D(values, 1), (EngineVector<int>{10, 13, 15, 15, kMissing, 0, 0}));
  EXPECT_FALSE(SmoothMasked1D(values, 8));

  test::Random random(2);
  const Image mask = WithBox(Image(Size{30, 20}), {10, 0, 8, 9});
  Image image(mask.GetSize());
  for (size_t i = 0; i < image.Pixels().size(); ++i)
    image.Pixels()[i] = mask.Pixels()[i] != 0 ? 77 : random.Byte();
  ErrorRecord error;
  // Noise from outside the mask would show here if it were counted. The result reaches 3 pixels
  // past the mask but stops at the top edge, so 9 rows become 12.
  EXPECT_EQ(SmoothMasked2D(image, mask, 3, error), WithBox(Image(mask.GetSize()), {7, 0, 14, 12}, 77));
  EXPECT_FALSE(SmoothMasked2D(image, mask, 8, error));
}

TEST(EdgeTrim, TakesTheDarkFringeOfEachSideUpToTheDepth) {
  constexpr Size kSize{100, 100};
  const Image bright(kSize, 255);
  struct Case {
    Image image;
    Box before;
    Box after;
  };
  // In a dark image each side loses 20 pixels, so 60 by 50 shrinks to 20 by 10, and a strip of ten
  // rows vanishes.
  const Case cases[] = {
      {bright, {10, 20, 60, 50}, {10, 20, 60, 50}},
      {bright, {}, {}},
      {Image(kSize), {10, 20, 60, 50}, {30, 40, 20, 10}},
      {Image(kSize), {0, 90, 100, 10}, {}},
  };
  for (const Case& c : cases) {
    ErrorRecord error;
    Image mask = WithBox(Image(kSize), c.before);
    EXPECT_EQ(TrimMaskEdges(c.image, mask, {}, error), c.after.width * c.after.height);
    EXPECT_EQ(mask, WithBox(Image(kSize), c.after));
  }

  // Smoothing lets 255 reach the threshold of 40 four pixels before it begins.
  ErrorRecord error;
  Image mask(kSize, kMaskSet);
  ASSERT_TRUE(TrimMaskEdges(WithBox(Image(kSize), {7, 0, 83, 100}), mask, {}, error));
  // The bright columns run from 7 to 89, so 7 - 4 = 3 and 89 + 4 = 93 are the outermost that stay.
  EXPECT_EQ(mask(2, 50), 0);
  EXPECT_EQ(mask(3, 50), kMaskSet);
  EXPECT_EQ(mask(93, 50), kMaskSet);
  EXPECT_EQ(mask(94, 50), 0);
}

TEST(EdgeTrim, RefusesAnImageBelowTwelvePixelsASideOrWithoutItsMaskAndRecordsNothing) {
  const struct {
    Size size;
    bool refused;
  } cases[] = {{{11, 100}, true}, {{100, 11}, true}, {{11, 11}, true}, {{12, 12}, false}, {{12, 100}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.width << " x " << c.size.height);
    ErrorRecord error;
    Image mask(c.size, kMaskSet);
    const auto kept = TrimMaskEdges(Image(c.size, 255), mask, {}, error);
    EXPECT_FALSE(error.set);
    EXPECT_EQ(mask, Image(c.size, kMaskSet));
    if (c.refused) {
      EXPECT_FALSE(kept);
    } else {
      EXPECT_EQ(kept, c.size.width * c.size.height);
    }
  }

  ErrorRecord error;
  Image noMask;
  EXPECT_FALSE(TrimMaskEdges(Image({100, 100}, 255), noMask, {}, error));
  EXPECT_FALSE(error.set);
}

}  // namespace
}  // namespace kel
