/*
 * Feeds a hand-made set of landmarks to the finger boundary and the outline gap, and checks the
 * results cell by cell. The landmarks count in steps of two grid cells, and the rendered images
 * are 5/4 of the grid, so most expected numbers follow from those two ratios. Varying the mask's
 * left and right columns sets the width of the gaps.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "geometry/detector/finger_boundary.h"
#include "geometry/detector/outline_gap.h"
#include "support/images.h"

namespace kel {
namespace {

// Upright sides in columns 15 and 45, and a finger line in row 10 that drops to them at both ends.
FoundParts BoxyHand() {
  // The order is that of the part indices, by which the tests take single parts away again.
  constexpr std::array<PixelPosition, kBasicPartCount> kCells{{{15, 35},
                                                               {15, 25},
                                                               {15, 15},
                                                               {20, 10},
                                                               {22, 10},
                                                               {29, 10},
                                                               {31, 10},
                                                               {38, 10},
                                                               {40, 10},
                                                               {45, 15},
                                                               {45, 20},
                                                               {45, 30},
                                                               {45, 35},
                                                               {20, 40}}};
  FoundParts landmarks;
  std::ranges::transform(kCells, landmarks.begin(), [](PixelPosition cell) { return FoundPart{cell}; });
  return landmarks;
}

// Both columns are inclusive, and the mask has 70 rows, 16 to 85.
Image MaskBetween(int left, int right) {
  return test::MakeMask(kCellGrid,
                        [&](int x, int y) { return x >= left && x <= right && y >= 16 && y < 86; });
}

TEST(FingerBoundary, RunsTwoRowsBelowTheLandmarksAndTakesTheUpperOfTwoSegments) {
  const FingerBoundary boundary = TraceFingerBoundary(BoxyHand());
  const std::pair<int, int> rowOfColumn[] = {{29, 0},  {30, 32}, {35, 27}, {41, 21}, {42, 22},
                                             {81, 22}, {82, 24}, {91, 33}, {92, 0}};
  // Landmark (15, 15) is grid cell (30, 30), and two rows below it is 32. The flat finger line at
  // landmark row 10 gives 20 + 2 = 22. Columns 29 and 92 lie outside the hand and hold 0.
  for (const auto& [column, row] : rowOfColumn) EXPECT_EQ(boundary[column], row) << column;

  // Pixel row 21 is grid row 16, which is 6 above the boundary.
  const Image mask = RenderFingerMask(boundary, {160, 120});
  EXPECT_EQ(mask(80, 21), kMaskSet);
  EXPECT_EQ(mask(80, 22), 0);
  // A pixel's grid column is 4/5 of its own, rounded down: 37 falls on column 29, which has no
  // boundary, and 38 on column 30, the first that has one.
  EXPECT_EQ(mask(37, 0), 0);
  EXPECT_EQ(mask(38, 0), kMaskSet);
}

TEST(FingerBoundary, NeedsTheWholeFingerLineAndThirteenParts) {
  FoundParts landmarks = BoxyHand();
  // Thirteen parts remain, but the finger line needs this one.
  landmarks[kLittleEdge].reset();
  EXPECT_EQ(TraceFingerBoundary(landmarks), FingerBoundary{});
  landmarks = BoxyHand();
  landmarks[kThumbBase].reset();
  EXPECT_NE(TraceFingerBoundary(landmarks), FingerBoundary{});
  // This part is not on the finger line; its loss counts because only twelve are left.
  landmarks[kNearHeel].reset();
  EXPECT_EQ(TraceFingerBoundary(landmarks), FingerBoundary{});
}

TEST(OutlineGap, BandsFadeFromTheOutlineToOneCellInsideTheMask) {
  const OutlineGaps gaps = FindOutlineGaps(BoxyHand(), ThumbSide::kLeft, MaskBetween(34, 90));
  // 255 · exp(−1.5 · d² / 4²)
  const std::array<uint8_t, 8> expected{0, 255, 232, 175, 109, 56, 24, 0};
  // The outline is at column 30 and the mask starts at 34, so the gap is 4 wide. There 255 ·
  // exp(−1.5) = 56.9 is stored as 56, as fractions are dropped. Column 35 is the one cell inside
  // the mask.
  EXPECT_TRUE(std::ranges::equal(gaps.bands.Row(60).subspan(29, 8), expected));
  EXPECT_EQ(gaps.bands(90, 60), 0);
}

TEST(OutlineGap, OnlyWideGapsOnTheInsideCount) {
  const Image none(kCellGrid);
  EXPECT_EQ(FindOutlineGaps(BoxyHand(), ThumbSide::kLeft, MaskBetween(31, 89)).bands, none);
  // Both gaps are 6 cells, wide enough to count, but neither is on the inside for a right thumb.
  EXPECT_EQ(FindOutlineGaps(BoxyHand(), ThumbSide::kRight, MaskBetween(36, 84)).bands, none);
  EXPECT_FALSE(FindOutlineGaps(BoxyHand(), ThumbSide::kLeft, none).excessive);

  // About 41 rows of 5 or 8 cells, against 7% of 70 rows of 58 or 55.
  EXPECT_FALSE(FindOutlineGaps(BoxyHand(), ThumbSide::kLeft, MaskBetween(33, 90)).excessive);
  // 41 · 8 = 328 exceeds 0.07 · 70 · 55 = 269.5, while 41 · 5 = 205 above stays below 0.07 · 70 ·
  // 58 = 284.2.
  EXPECT_TRUE(FindOutlineGaps(BoxyHand(), ThumbSide::kLeft, MaskBetween(36, 90)).excessive);
}

TEST(OutlineGap, TheImageAveragesTheCellsAroundEachPixel) {
  Image bands(kCellGrid);
  bands(42, 42) = 180;  // Falls on pixel (52, 52), its neighbours on 50, 51, 53 and 55.
  const Image image = RenderGapImage(bands, {160, 120});
  EXPECT_EQ(image(52, 52), 180 / 9);
  // The mean divides by the cells that fall into the 3 × 3 pixels, not by nine. No cell falls on
  // row or column 54, so around (53, 53) there are only four.
  EXPECT_EQ(image(53, 53), 180 / 4);
  EXPECT_EQ(image(54, 52), 0);
}

}  // namespace
}  // namespace kel
