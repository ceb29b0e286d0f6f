#include "checks/sector_balance.h"

#include <gtest/gtest.h>

#include "support/images.h"

namespace kel {
namespace {

constexpr Size kFrame{640, 480};

TEST(SectorBalance, SpreadOfSimpleScenes) {
  // The diagonals belong to four of the eight sectors, so the pairs along the edges differ by a few pixels
  // even in an evenly lit image. The figures here were counted pixel by pixel apart from the library.
  EXPECT_NEAR(CalcSectorSpread(Image(kFrame, 100), {}), 0.0625, 1e-9);
  EXPECT_EQ(CalcSectorSpread(Image(kFrame, 240), {}), 0);
  EXPECT_NEAR(CalcSectorSpread(test::WithBox(Image(kFrame, 50), {0, 0, 320, 480}, 100), {}), 5.82763, 1e-5);

  // Light along the top edge is shared by two quadrants, so only the edge pairs show all of it.
  Image wedge(kFrame, 50);
  for (int y = 0; y < 240; ++y)
    wedge = test::WithBox(std::move(wedge), {y * 4 / 3, y, 640 - y * 8 / 3, 1}, 150);
  EXPECT_NEAR(CalcSectorSpread(wedge, {}), 11.59678, 1e-5);  // About 100 / √75.
}

TEST(SectorBalance, EverySectorGetsItsOwnPixels) {
  // The sectors of a 4 × 4 image; the diagonals belong to the side on their left.
  constexpr int kSectorOf[4][4] = {{0, 1, 2, 2}, {0, 0, 2, 3}, {7, 7, 5, 4}, {7, 6, 5, 5}};
  for (int a = 0; a < 16; ++a) {
    for (int b = a + 1; b < 16; ++b) {
      Image image(Size{4, 4});
      image.Pixels()[a] = image.Pixels()[b] = 8;
      const int first = kSectorOf[a / 4][a % 4];
      const int second = kSectorOf[b / 4][b % 4];
      const bool paired = first / 2 == second / 2 || (first + 1) % 8 / 2 == (second + 1) % 8 / 2;
      EXPECT_EQ(CalcSectorSpread(image, {}), paired ? 4 : 2) << a << ", " << b;
    }
  }
}

TEST(SectorBalance, FlagsOnlyAboveTheThreshold) {
  ErrorRecord error;
  const Image image = test::WithBox(Image(Size{4, 4}), {0, 0, 1, 1}, 16);
  EXPECT_EQ(CheckSectorBalance(image, {.spreadThreshold = 4}, error), SectorBalance::kBalanced);
  EXPECT_EQ(CheckSectorBalance(image, {.spreadThreshold = 3.99}, error), SectorBalance::kLopsided);
  EXPECT_FALSE(CheckSectorBalance(Image(Size{4, 3}), {}, error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

}  // namespace
}  // namespace kel
