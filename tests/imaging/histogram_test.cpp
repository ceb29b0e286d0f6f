/*
 * Checks histograms of whole, masked and cropped images on a six-pixel example, and the search for
 * the level at which a running count reaches a target.
 */
#include "imaging/histogram.h"

#include <gtest/gtest.h>

#include "support/images.h"

namespace kel {
namespace {

TEST(Histogram, CountsOnlyTheChosenPixels) {
  const Image image = test::MakePlane({3, 2}, [](int x, int y) { return x + y; });
  const Image mask = test::DrawMask({"##.", ".##"});
  EXPECT_EQ(CalcHistogram(image), (Histogram{1, 2, 2, 1}));
  // The image reads 0 1 2 over 1 2 3, and the mask leaves 0, 1, 2 and 3, once each.
  EXPECT_EQ(CalcMaskedHistogram(image, mask), (Histogram{1, 1, 1, 1}));
  EXPECT_EQ(CalcRectHistogram(image, {1, 0, 2, 1}), (Histogram{0, 1, 1}));
  EXPECT_EQ(CalcMaskedRectHistogram(image, mask, {1, 0, 2, 1}), (Histogram{0, 1}));
}

TEST(Histogram, FindsLevelsFromBothEnds) {
  std::array<uint32_t, 5> lower{0, 3, 0, 7, 0};
  std::array<uint32_t, 5> upper = lower;
  // From below the sums are 0, 3, 3, 10, 10, and from above 10, 10, 7, 7, 0. A target of 4 is
  // first reached at level 3; 11 exceeds the total and has no level.
  CalcCumulative(lower);
  CalcUpperCumulative(upper);
  const struct {
    uint32_t count;
    std::optional<int> fromBelow;
    std::optional<int> fromAbove;
  } cases[] = {{0, 0, 4}, {3, 1, 3}, {4, 3, 3}, {7, 3, 3}, {8, 3, 1}, {10, 3, 1}, {11, {}, {}}};
  for (const auto& c : cases) {
    EXPECT_EQ(FindLowerLevel(lower, c.count), c.fromBelow) << c.count;
    EXPECT_EQ(FindUpperLevel(upper, c.count), c.fromAbove) << c.count;
  }
  // Shares of the total of 10 are cut to whole counts: 3.9 becomes 3, 7.9 becomes 7.
  EXPECT_EQ(FindLowerShareLevel(lower, 0.39), 1);
  EXPECT_EQ(FindUpperShareLevel(upper, 0.79), 3);
}

}  // namespace
}  // namespace kel
