/*
 * Compares region labelling, the choice of the largest region and the filling of holes with a
 * simple flood fill. The flood fill lists regions in raster order, a stable sort ranks them by
 * area, and painting them gives the expected image. Foreground regions join across diagonals and
 * background ones only along edges. The last test counts out how many regions the labels can tell
 * apart, and what happens to those beyond.
 */
#include "imaging/labelling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "support/images.h"

namespace kel {
namespace {

using Region = std::vector<std::pair<int, int>>;

/// The set regions by flood fill, in the raster order of their first pixels.
std::vector<Region> FloodRegions(Image mask, bool diagonals) {
  std::vector<Region> regions;
  const auto claim = [&](int x, int y) {
    // Clearing a pixel as it is claimed keeps it from joining twice; the mask is a private copy.
    if (mask.Contains(x, y) && std::exchange(mask(x, y), 0) != 0) regions.back().emplace_back(x, y);
  };
  for (int startY = 0; startY < mask.Height(); ++startY) {
    for (int startX = 0; startX < mask.Width(); ++startX) {
      if (mask(startX, startY) == 0) continue;
      regions.emplace_back();
      claim(startX, startY);
      // The region grows while it is walked, so it serves as its own queue. An index and a copied
      // pair stay valid when the vector reallocates.
      for (size_t i = 0; i < regions.back().size(); ++i) {
        const auto [x, y] = regions.back()[i];
        for (int n = 0; n < 9; ++n) {
          // Odd n are the four edge neighbours: 1 is above, 3 left, 5 right and 7 below.
          if (diagonals || n % 2 == 1) claim(x + n % 3 - 1, y + n / 3 - 1);
        }
      }
    }
  }
  return regions;
}

std::vector<Region> RankedRegions(const Image& mask) {
  std::vector<Region> regions = FloodRegions(mask, true);
  // Stable, so that regions of equal area keep their raster order; the tests for ties depend on
  // it.
  std::ranges::stable_sort(regions, std::greater(), &Region::size);
  return regions;
}

void Paint(const Region& region, size_t value, Image& image) {
  for (const auto& [x, y] : region) image(x, y) = static_cast<uint8_t>(value);
}

TEST(Labelling, RanksRegionsLikeFloodFill) {
  test::Random random(1);
  ErrorRecord error;
  size_t mostRegions = 0;
  for (int round = 0; round < 150; ++round) {
    const Image image = test::RandomImage(random, test::RandomSize(random, 90));
    // The enumerators must stand in the order of the array below. Level 256 lies above every pixel
    // value, so a comparison can also pass everything or nothing.
    const LevelTest test{static_cast<Comparison>(round % 4), random.Int(0, 256)};
    const Image passing = test::MakeMask(image.GetSize(), [&](int x, int y) {
      const int value = image(x, y);
      return std::array{value >= test.level, value < test.level, value == test.level,
                        value != test.level}[round % 4];
    });
    const std::vector<Region> regions = RankedRegions(passing);
    mostRegions = std::max(mostRegions, regions.size());
    Image labels(image.GetSize());
    // Entry 0 is the area of the pixels that fail the test.
    std::array<int, 256> areas{static_cast<int>(std::ranges::count(passing.Pixels(), 0))};
    for (size_t place = 1; place <= regions.size(); ++place) {
      Paint(regions[place - 1], std::min<size_t>(place, 255), labels);
      // Regions from the 255th on are all painted 255, but only the 255th itself counts in that
      // area.
      if (place <= 255) areas[place] = static_cast<int>(regions[place - 1].size());
    }

    const auto result = LabelConnectedRegions(image, test, error);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->labels, labels) << round;
    ASSERT_EQ(result->areas, areas) << round;
    // The background counts as one, so three regions give 4, and the count stops at 256.
    ASSERT_EQ(result->count, std::min<int>(static_cast<int>(regions.size()) + 1, 256)) << round;
  }
  // Makes sure that the random images did go beyond the last label.
  EXPECT_GT(mostRegions, 255U);
}

TEST(Labelling, KeepsTheFirstOfTheLargestRegions) {
  test::Random random(2);
  ErrorRecord error;
  for (int round = 0; round < 200; ++round) {
    Image mask = test::RandomMask(random, test::RandomSize(random, 40), random.Real(0, 0.6));
    const std::vector<Region> regions = RankedRegions(mask);
    // An empty mask has no largest region: the area is 0 and the mask stays clear.
    const Region largest = regions.empty() ? Region() : regions.front();
    Image expected(mask.GetSize());
    Paint(largest, kMaskSet, expected);
    ASSERT_EQ(KeepLargestComponent(mask, error), static_cast<int>(largest.size())) << round;
    ASSERT_EQ(mask, expected) << round;
  }
}

TEST(Labelling, FillsTheBackgroundThatMissesTheBorder) {
  test::Random random(3);
  ErrorRecord error;
  for (int round = 0; round < 200; ++round) {
    Image mask = test::RandomMask(random, test::RandomSize(random, 40), random.Real(0, 0.8));
    Image expected(mask.GetSize(), kMaskSet);
    const auto onBorder = [&](std::pair<int, int> p) {
      // One of the two diagonal neighbours falls outside exactly when the pixel lies on an edge of
      // the image.
      return !mask.Contains(p.first - 1, p.second - 1) || !mask.Contains(p.first + 1, p.second + 1);
    };
    for (const Region& region : FloodRegions(SelectPixels(mask, {Comparison::kEqual, 0}), false)) {
      if (std::ranges::any_of(region, onBorder)) Paint(region, 0, expected);
    }
    ASSERT_TRUE(FillMaskHoles(mask, error));
    ASSERT_EQ(mask, expected) << round;
  }
}

TEST(Labelling, RegionsBeyondTheLastLabelShareTheOverflowLabel) {
  // 70 × 70 single dots; dot n, from 0, lies at (2 (n mod 70) + 1, 2 (n / 70) + 1).
  const Image dots = test::MakeMask({141, 141}, [](int x, int y) { return x % 2 == 1 && y % 2 == 1; });
  const auto dot = [](const Image& image, int n) { return image(2 * (n % 70) + 1, 2 * (n / 70) + 1); };
  ErrorRecord error;

  Image kept = dots;
  EXPECT_EQ(KeepLargestComponent(kept, error), 1);
  // All dots are equal in area, so the first one wins. Dot 4094, the 4095th region, shares the
  // overflow label and stays as well, while the reported area is still 1.
  EXPECT_EQ(dot(kept, 0), kMaskSet);
  EXPECT_EQ(dot(kept, 4093), 0);
  EXPECT_EQ(dot(kept, 4094), kMaskSet);

  Image filled = SelectPixels(dots, {Comparison::kEqual, 0});  // The frame takes one label.
  EXPECT_TRUE(FillMaskHoles(filled, error));
  // With one label gone to the frame, the holes that get filled end one dot earlier, at 4092.
  EXPECT_EQ(dot(filled, 4092), kMaskSet);
  EXPECT_EQ(dot(filled, 4093), 0);

  EXPECT_EQ(dot(LabelConnectedRegions(dots, {}, error)->labels, 4899), 255);
}

}  // namespace
}  // namespace kel
