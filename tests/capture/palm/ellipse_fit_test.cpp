/*
 * Tests the steps from a texture map to a fitted palm ellipse: finding a smooth centre, casting
 * rays from it to the border, trimming them, and fitting an ellipse to the resulting map. Most
 * inputs are drawn shapes whose answer follows from geometry, while the rays are also compared
 * with a plain reference walk over random maps.
 */
#include "capture/palm/ellipse_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/numeric.h"
#include "capture/palm/palm_rays.h"
#include "support/images.h"

namespace kel {
namespace {

constexpr Size kSize{160, 120};
constexpr Size kCell{42, 42};

// Needs a >= b. Otherwise the root of a negative number makes each comparison false and the mask
// comes out empty.
Image FilledEllipse(const PalmEllipse& e) {
  // The distances to the two foci add up to at most 2a.
  const double focusX = std::sqrt(e.a * e.a - e.b * e.b) * std::cos(e.angle);
  const double focusY = std::sqrt(e.a * e.a - e.b * e.b) * std::sin(e.angle);
  return test::MakeMask(kSize, [&](int x, int y) {
    const double dx = x - e.centreX;
    const double dy = y - e.centreY;
    return std::hypot(dx - focusX, dy - focusY) + std::hypot(dx + focusX, dy + focusY) <= 2 * e.a;
  });
}

// The mask covers the whole image, so only the texture decides.
PalmCentre CentreOf(const Image& texture, bool guidanceOff = false) {
  const Image mask(kSize, kMaskSet);
  ErrorRecord error;
  return *FindPalmCentre({texture, mask, kCell}, guidanceOff, error);
}

TEST(PalmCentre, IsTheSmoothWindowNearestTheMiddle) {
  const auto smoothFrom = [](int left, int top, int side) {
    return test::MakePlane(kSize, [=](int x, int y) {
      return Size{side, side}.Contains(x - left, y - top) ? 2 : 9;
    });
  };
  // This square spans x 70 to 109 and y 30 to 69, which pulls the centre to the right of and above
  // the middle at (80, 60). The larger square below contains the middle.
  EXPECT_EQ(CentreOf(smoothFrom(70, 30, 40)).position, (PixelPosition{95, 55}));
  EXPECT_EQ(CentreOf(smoothFrom(70, 30, 40)).textureLevel, 2);
  EXPECT_EQ(CentreOf(smoothFrom(40, 20, 80)).position, (PixelPosition{85, 65}));
  // An image without any texture at all is no palm, however smooth it is.
  EXPECT_EQ(CentreOf(Image(kSize)).verdict, FrameVerdict::kNoPalm);
}

TEST(PalmCentre, WithoutASmoothWindowTellsWhereTheTextureLies) {
  const struct {
    int dx;
    int dy;
    FrameVerdict verdict;
  } cases[] = {{-1, 0, FrameVerdict::kOffLeft},
               {1, 0, FrameVerdict::kOffRight},
               {0, -1, FrameVerdict::kOffTop},
               {0, 1, FrameVerdict::kOffBottom},
               {0, 0, FrameVerdict::kOffLeft}};
  for (const auto& c : cases) {
    // With dx = −1 the texture vanishes where x > 125, so what remains lies to the left. With both
    // factors 0 it is the same everywhere, and the tie goes to the left.
    const Image texture =
        test::MakePlane(kSize, [&](int x, int y) { return c.dx * (x - 80) + c.dy * (y - 60) < -45 ? 0 : 9; });
    EXPECT_EQ(CentreOf(texture).verdict, c.verdict) << c.dx << ", " << c.dy;
    EXPECT_EQ(CentreOf(texture, true).verdict, FrameVerdict::kAccepted);
  }
}

TEST(PalmRays, StopAtTheFirstBarrierAndAreTrimmedOnlyTowardTheFingers) {
  // A disc with a finger above and a wrist below, and a smooth patch that no ray reaches.
  const Image smoothness = test::MakeMask(kSize, [](int x, int y) {
    return std::hypot(x - 80, y - 60) <= 34 || std::abs(x - 80) <= 9 || x > 140;
  });
  PalmRays rays = CastPalmRays(smoothness, kCell, {80, 60});
  // The patch is smooth, but the rays to it cross the gap beside the disc, and the lowest value
  // met so far carries on outwards.
  EXPECT_EQ(rays.palmMap(150, 60), 0);
  EXPECT_EQ(rays.palmMap(80, 5), 255);
  double squares = 0;
  // Rays start half a cell, 21 pixels, from the centre and this one leaves the disc after 34,
  // which makes 14 pixels of equal weight.
  for (int distance = 21; distance <= 34; ++distance) squares += Square(distance);
  EXPECT_DOUBLE_EQ(rays.profile[59], std::sqrt(2 * squares / 14)) << "the ray to the left";

  ErrorRecord error;
  ASSERT_TRUE(TrimPalmRays(rays, kCell, {80, 60}, error));
  // This pixel and (80, 115) both lie 55 pixels from the centre, yet only the one toward the
  // fingers is cleared.
  EXPECT_EQ(rays.palmMap(80, 5), 0);
  EXPECT_EQ(rays.palmMap(80, 28), 255);
  EXPECT_EQ(rays.palmMap(80, 115), 255);
}

// The rays as the integer formulas of each border give them, over random smoothness and centres near the
// middle and near the borders, where rays run steeper than 45° and some start outside the image.
TEST(EllipseFit, RaysVisitTheLinesToEveryBorderPixel) {
  constexpr Size kMap{41, 29};
  constexpr Size kSmallCell{8, 6};
  test::Random random(3);
  for (const PixelPosition c : {PixelPosition{20, 14}, {3, 20}, {35, 2}, {30, 25}, {9, 5}}) {
    const Image smoothness = test::MakePlane(kMap, [&](int, int) { return random.Int(100, 255); });
    Image expected(smoothness);
    const int w = kMap.width;
    const int h = kMap.height;
    // One ray per border pixel: 2 × (41 + 29) − 4 = 136, with each corner counted once.
    std::vector<double> profile(2 * (w + h) - 4);
    // Follows one ray outwards and lowers the map to the smallest value met so far. The weights
    // come from the map as earlier rays left it, so the order of the four loops below affects the
    // profile. Corner rays are walked twice, and the later walk sets the profile entry.
    const auto walk = [&](int index, auto pixelAt, int first, int last, int sense) {
      int lowest = 255;
      int64_t weight = 0;
      int64_t moment = 0;
      // The sign lets the same loop run up or down. A start already past the border gives no steps
      // and hence kNoRadius: from column 3, the leftward rays would start at 3 − 4 = −1.
      for (int t = first; sense * (last - t) >= 0; t += sense) {
        const PixelPosition p = pixelAt(t);
        lowest = std::min<int>(lowest, smoothness(p.x, p.y));
        expected(p.x, p.y) = static_cast<uint8_t>(std::min<int>(expected(p.x, p.y), lowest));
        weight += expected(p.x, p.y);
        moment += expected(p.x, p.y) * (Square(p.x - c.x) + Square(p.y - c.y));
      }
      profile[index] =
          weight > 0 ? std::sqrt(2 * static_cast<double>(moment) / static_cast<double>(weight)) : kNoRadius;
    };
    // Rays to the left border step in x. At x = 0 the formula gives exactly by, and on the way the
    // division truncates toward zero, so moving the minus sign inside it could change pixels.
    for (int by = 0; by < h; ++by) {
      walk(
          h - 1 - by,
          [&](int x) {
            return PixelPosition{x, c.y - ((by - c.y) * (x - c.x)) / c.x};
          },
          c.x - kSmallCell.width / 2, 0, -1);
    }
    // Rays to the top border step in y, so that even steep ones have one pixel per row.
    for (int bx = 0; bx < w; ++bx) {
      walk(
          h - 1 + bx,
          [&](int y) {
            return PixelPosition{c.x - ((y - c.y) * (bx - c.x)) / c.y, y};
          },
          c.y - kSmallCell.height / 2, 0, -1);
    }
    for (int by = 0; by < h; ++by) {
      walk(
          w + h - 2 + by,
          [&](int x) {
            return PixelPosition{x, c.y + ((by - c.y) * (x - c.x)) / (w - 1 - c.x)};
          },
          c.x + kSmallCell.width / 2, w - 1, 1);
    }
    for (int bx = 0; bx < w; ++bx) {
      // Column 0 would give index 136, one past the end; it shares entry 0 with the lower end of
      // the left border.
      walk(
          bx == 0 ? 0 : 2 * (w + h) - 4 - bx,
          [&](int y) {
            return PixelPosition{c.x + ((y - c.y) * (bx - c.x)) / (h - 1 - c.y), y};
          },
          c.y + kSmallCell.height / 2, h - 1, 1);
    }
    const PalmRays rays = CastPalmRays(smoothness, kSmallCell, c);
    EXPECT_EQ(rays.palmMap, expected) << c.x << ", " << c.y;
    EXPECT_EQ(std::vector(rays.profile.begin(), rays.profile.end()), profile) << c.x << ", " << c.y;
  }
}

TEST(EllipseFit, RecoversADrawnEllipse) {
  for (const PalmEllipse drawn :
       {PalmEllipse{80.4, 58.7, 48, 30, 0.5}, {70, 66, 45, 25, -1.2}, {95, 50, 40, 33, 0}}) {
    const auto fit = FitEllipseToMap(FilledEllipse(drawn), kCell);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->centreX, drawn.centreX, 0.1);
    EXPECT_NEAR(fit->centreY, drawn.centreY, 0.1);
    EXPECT_NEAR(fit->a, drawn.a, 0.2);
    EXPECT_NEAR(fit->b, drawn.b, 0.2);
    EXPECT_NEAR(fit->angle, drawn.angle, 0.01);
  }
}

TEST(EllipseFit, HoldsTheCentreNearTheMiddleAndRefusesSmallPalms) {
  const auto moved = FitEllipseToMap(FilledEllipse({45, 60, 30, 30, 0}), kCell);
  ASSERT_TRUE(moved);
  // The drawn centre at 45 is held at 60. Second moments about a point 15 pixels off grow, so a²
  // becomes 30² + 4 × 15² = 1800 and a about 42.4, while b stays as drawn.
  EXPECT_EQ(moved->centreX, 60);
  EXPECT_NEAR(moved->a, std::hypot(30, 2 * 15), 0.2);
  EXPECT_NEAR(moved->b, 30, 0.2);

  EXPECT_FALSE(FitEllipseToMap(FilledEllipse({80, 60, 50, 20, 0}), kCell)) << "too narrow";
  EXPECT_FALSE(FitEllipseToMap(FilledEllipse({80, 60, 23, 23, 0}), kCell)) << "too little area";
  EXPECT_FALSE(FitEllipseToMap(Image(kSize), kCell));
}

TEST(EllipseFit, AVerdictRecordsNoError) {
  const Image texture(kSize);
  for (const auto& [length, verdict] :
       {std::pair(20.0, FrameVerdict::kHandTooSmall), {50.0, FrameVerdict::kNoPalm}}) {
    const Image mask = FilledEllipse({80, 60, length, 20, 0});
    Histogram cumulative = CalcMaskedHistogram(texture, mask);
    // The histogram is summed in place and must be cumulative before the fit gets it.
    CalcCumulative(cumulative);
    ErrorRecord error;
    EXPECT_EQ(FitPalmEllipse({texture, mask, kCell}, cumulative, {.position = {80, 60}}, error)->verdict,
              verdict);
    // Refusing a palm is an ordinary answer, so the error record must stay untouched.
    EXPECT_FALSE(error.set);
  }
}

}  // namespace
}  // namespace kel
