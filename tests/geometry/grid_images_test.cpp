/*
 * Checks the image reductions and the profile searches on small inputs whose results can be worked
 * out by hand. Planes, masks and profiles are built in place and compared cell by cell, so
 * rounding, ties and borders show as exact numbers. The lens test instead renders a hand and
 * compares mean differences. Each test makes its own inputs and shares no state with the others.
 */
#include "geometry/grid_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/profile_search.h"
#include "support/images.h"
#include "support/rendered_sensor.h"

namespace kel {
namespace {

using test::MakePlane;

TEST(GridImages, BlockMeansIgnoreWhatIsLeftOverAndRefuseEmptyBlocks) {
  // Blocks of 2 × 2; the three columns left over would make another.
  const Image ramp = MakePlane({11, 5}, [](int x, int y) { return x + 20 * y; });
  // Block (0, 0) averages 0, 1, 20 and 21 to 10.5, and the mean is cut to 10.
  const Image expected = MakePlane({4, 2}, [](int x, int y) { return 2 * x + 40 * y + 10; });
  EXPECT_EQ(BlockMeans(ramp, {4, 2}), expected);
  // Blocks would be 11 / 12 = 0 pixels wide or 5 / 6 = 0 high, and a grid without columns leaves
  // nothing to divide by.
  for (const Size grid : {Size{12, 2}, Size{4, 6}, Size{0, 2}}) {
    EXPECT_FALSE(BlockMeans(ramp, grid));
    EXPECT_FALSE(DarkBlockMeans(ramp, grid, 1));
  }
}

TEST(GridImages, EnoughDarkPixelsDecideTheirBlock) {
  // 8 still counts as dark and 9 does not. Two dark pixels give (8 + 3) / 2 = 5; when three are
  // asked for, the whole block counts, 120 / 4 = 30.
  const std::array<uint8_t, 4> pixels{8, 3, 9, 100};
  const ImageView block(pixels.data(), {2, 2});
  EXPECT_EQ(DarkBlockMeans(block, {1, 1}, 2).value()(0, 0), 5);
  EXPECT_EQ(DarkBlockMeans(block, {1, 1}, 3).value()(0, 0), 30);
}

TEST(GridImages, TheSurfaceSamplerUndoesTheLens) {
  const palm::Palm hand(1);
  const auto distance = test::DefaultDistanceResult(test::GeometryOf());
  const auto bent = palm::RenderSilhouette(hand, {.camera = palm::kWideAngleCamera});
  const Image straight = BlockMeans(test::ViewOf(palm::RenderSilhouette(hand)), {64, 48}).value();
  const auto difference = [&](const Image& cells) {
    double sum = 0;
    for (size_t i = 0; i < cells.Pixels().size(); ++i)
      sum += std::abs(cells.Pixels()[i] - straight.Pixels()[i]);
    return sum / static_cast<double>(cells.Pixels().size());
  };
  EXPECT_LT(difference(SurfaceBlockMeans(test::ViewOf(bent), {64, 48}, *distance.surface, 8).value()), 1);
  // The control: unless the lens moves the picture this much, the check above proves nothing.
  EXPECT_GT(difference(BlockMeans(test::ViewOf(bent), {64, 48}).value()), 5);
}

TEST(GridImages, MarginsStayWithinTheRow) {
  for (const auto& [margin, kept] : {std::pair{-3, 5}, {0, 5}, {2, 1}, {3, 0}, {1000, 0}}) {
    Image image({5, 2}, 7);
    ClearSideMargins(image, margin);
    EXPECT_EQ(std::ranges::count(image.Pixels(), 7), 2 * kept) << margin;
  }
}

TEST(GridImages, TheBorderIsThickAtTheTopAndOpenAtTheGridsEnd) {
  const Image mask = test::MakeMask({30, 30}, [](int x, int y) { return x >= 5 && y >= 6; });
  ErrorRecord error;
  const auto distances = BorderDistanceMap(mask, error).value();
  // The mask starts at row 6, but rows 6 to 9 count as border. At the left column 5 alone does, so
  // column 8 is 3 away.
  EXPECT_EQ(distances(20, 9), 0U);
  EXPECT_EQ(distances(20, 10), 1U);
  EXPECT_EQ(distances(8, 25), 3U);
  EXPECT_EQ(distances(29, 29), 20U);
  EXPECT_EQ(distances(0, 0), 7U);  // √61

  EXPECT_EQ(FindMaskBox(mask), (GridWindow{5, 6, 29, 29}));
  // Cell i reads pixel 30 · i / 12, so cell 2 reads pixel 5, which is inside the mask across but
  // still outside it downwards.
  EXPECT_EQ(FindMaskBox(SampleMaskToGrid(mask, {12, 12})), (GridWindow{2, 3, 11, 11}));
  EXPECT_EQ(ClampWindow({1, 6, 29, 20}, mask.GetSize(), 3), (GridWindow{3, 6, 26, 20}));
  EXPECT_FALSE(FindMaskBox(Image({3, 3})));
}

TEST(GridImages, EdgesHaveAGradientAndOnlyCornersACornerMeasure) {
  const Image square = MakePlane({20, 20}, [](int x, int y) { return x >= 10 && y >= 10 ? 30 : 0; });
  const Image gradient = GradientMagnitude(square);
  EXPECT_EQ(gradient(10, 15), 120);
  EXPECT_EQ(gradient(15, 15), 0);
  EXPECT_EQ(gradient(19, 15), 120);  // The outside is black.

  // At the corner Sxx = Syy = 4·30² and Sxy = 30².
  const CornerMaps corners = CornerImage(square);
  EXPECT_DOUBLE_EQ(corners.measure(10, 10), 600);
  EXPECT_EQ(corners.strength(10, 10), 250);
  EXPECT_EQ(corners.strength(10, 15), 0);

  // Four of seven columns are bright: the pixel lies √(3/4) deviations above the mean.
  const Image contrast = NormaliseLocalContrast(square, square);
  EXPECT_EQ(contrast(10, 15), 183);
  // The pixel at column 9 is darker than its mean, and the window about (16, 16) is uniform and
  // has no deviation; both give 0.
  EXPECT_EQ(contrast(9, 15), 0);
  EXPECT_EQ(contrast(16, 16), 0);
}

TEST(ProfileSearch, PercentilesAreTheLowerEdgesOfBins) {
  // Only values above the floor count. Above 0 there are six from 10 to 50, so four bins are 10
  // wide; 10, 11 and 19 share the first, and 50 falls in the last, which starts at 40.
  const std::vector<double> profile{0, 10, 11, 19, 25, 31, 50, -4};
  EXPECT_EQ(ProfilePercentile(profile, 0, 50, 4), 10);
  EXPECT_EQ(ProfilePercentile(profile, 0, 70, 4), 20);
  EXPECT_EQ(ProfilePercentile(profile, 0, 100, 4), 40);
  // Only 50 lies above 31, so the range has no width and the value itself comes back.
  EXPECT_EQ(ProfilePercentile(profile, 31, 50, 4), 50);
  EXPECT_EQ(ProfilePercentile(profile, 50, 50, 4), 0);
}

TEST(ProfileSearch, TiesGoToTheFirst) {
  const std::vector<double> profile{1, 5, 2, 5, 0};
  EXPECT_EQ(ProfileMax(profile).index, 1);
  EXPECT_EQ(ProfileMax(std::vector<double>{0, -1}).index, kNotInProfile);
  EXPECT_EQ(FirstAtLeast(profile, 2), 1);
  EXPECT_EQ(LastAtLeast(profile, 5), 3);
  EXPECT_EQ(LastAtLeast(profile, 6), kNotInProfile);
  const ExtremesOfFour extremes = ArgMinMax4({2, 7, 7, 2});
  EXPECT_EQ(extremes.maxIndex, 1);
  EXPECT_EQ(extremes.minIndex, 0);
}

}  // namespace
}  // namespace kel
