/*
 * Checks the transforms between a source and a target image in normalised, pixel and fixed-point
 * form, then the derivatives of point mapping and the turning of direction codes. Map is a plain
 * reference in doubles that library results are held against. The tests share only it and the
 * constants below, so they can run in any order.
 */
#include "matching/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "matching/direction_code.h"
#include "matching/homography.h"

namespace kel {
namespace {

// Row-major, with a nonzero last row, so the divisor changes with the position and code that
// treated it as affine would fail.
constexpr MatchTransform kTilted = {1.04, -0.12, 0.03, 0.1, 0.97, -0.05, 0.06, -0.04, 1};
constexpr Size kSource = {128, 96};
constexpr Size kTarget = {150, 140};

// Divides by w unchecked, so callers must pass points where w is not zero.
Vec2 Map(const MatchTransform& t, Vec2 p) {
  const double w = t[6] * p.x + t[7] * p.y + t[8];
  return {(t[0] * p.x + t[1] * p.y + t[2]) / w, (t[3] * p.x + t[4] * p.y + t[5]) / w};
}

TEST(Transform, PixelFormMapsLikeTheNormalisedFormAndConvertsBack) {
  const MatchTransform pixel = TransformToPixel(kSource, kTarget, kTilted);
  // Normalised means pixel / size - 0.5: here 100 / 128 - 0.5 = 0.28125 and 12 / 96 - 0.5 =
  // -0.375. The checks below undo it with the target's size.
  const Vec2 normalised = Map(kTilted, {100.0 / 128 - 0.5, 12.0 / 96 - 0.5});
  EXPECT_NEAR(Map(pixel, {100, 12}).x, (normalised.x + 0.5) * 150, 1e-10);
  EXPECT_NEAR(Map(pixel, {100, 12}).y, (normalised.y + 0.5) * 140, 1e-10);
  const MatchTransform back = TransformToNormalised(kSource, kTarget, pixel);
  for (size_t i = 0; i < back.size(); ++i) EXPECT_NEAR(back[i], kTilted[i], 1e-12);

  const AffineTransform affine = AffinePart(kTilted);
  const AffineTransform affineBack =
      AffineToNormalised(kSource, kTarget, AffineToPixel(kSource, kTarget, affine));
  for (size_t i = 0; i < affine.size(); ++i) EXPECT_NEAR(affineBack[i], affine[i], 1e-12);
  // Doubling both sizes doubles the scales, and the offsets stay 0 because the half-size shifts
  // cancel.
  EXPECT_EQ(AffineToPixel(kSource, {256, 192}, {1, 0, 0, 0, 1, 0}), (AffineTransform{2, 0, 0, 0, 2, 0}));
}

TEST(Transform, InverseFixedFormCarriesTargetPixelsBack) {
  const MatchTransform pixel = TransformToPixel(kSource, kTarget, kTilted);
  const FixedTransform inverse = MakeInverseFixedTransform(kSource, kTarget, kTilted).value();
  for (const PixelPosition p : {PixelPosition{5, 9}, {120, 20}, {64, 90}}) {
    // The mapped point and the result are both pixel positions, hence a tolerance of one pixel.
    const PixelPosition back = ApplyFixedTransform(MapPointProjective(p, pixel).value(), inverse).value();
    EXPECT_NEAR(back.x, p.x, 1);
    EXPECT_NEAR(back.y, p.y, 1);
  }
  // The first two rows are equal, so the matrix is singular.
  EXPECT_FALSE(MakeInverseFixedTransform(kSource, kSource, {1, 1, 0, 1, 1, 0, 0, 0, 1}));
}

TEST(Transform, FixedFormsKeepToTheirRangesAndRounding) {
  EXPECT_TRUE(MakeFixedAffine({31.99, 0, 0, 0, 1, 0}));
  EXPECT_FALSE(MakeFixedAffine({32, 0, 0, 0, 1, 0}));
  EXPECT_FALSE(MakeFixedAffine({std::nan(""), 0, 0, 0, 1, 0}));
  EXPECT_TRUE(MakeFixedTransform({7.99, 0, 2047, 0, 1, 0, 0.12, 0, 1}));
  EXPECT_FALSE(MakeFixedTransform({8, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_FALSE(MakeFixedTransform({1, 0, 0, 0, 1, -2048, 0, 0, 1}));

  // 512 / 1024 is a half, so 5 maps to 2.5 and -2.5. The projective form rounds halves away from
  // zero (3, -3), the affine form rounds them upwards (3, -2).
  EXPECT_EQ(ApplyFixedTransform({5, 5}, {512, 0, 0, 0, -512, 0, 0, 0, 1024}), (PixelPosition{3, -3}));
  EXPECT_EQ(ApplyFixedAffine({5, 5}, {512, 0, 0, 0, -512, 0}), (PixelPosition{3, -2}));
  // The divisor at x = 4 is -64 * 4 + 1 = -255, and no position comes back.
  EXPECT_FALSE(ApplyFixedTransform({4, 0}, {1024, 0, 0, 0, 1024, 0, -64, 0, 1}));
}

TEST(Homography, DerivativesAgreeWithFiniteDifferences) {
  const std::array<Vec2, 1> point = {{{0.31, -0.22}}};
  std::array<MappedPoint, 1> forward;
  std::array<MappedPoint, 1> backward;
  MapPointsHomography(point, kTilted, forward);
  const HomographyInverse inverse = InvertHomographyPoints(point, kTilted, backward);
  EXPECT_NEAR(Map(kTilted, backward[0].position).x, point[0].x, 1e-14);
  EXPECT_NEAR(Map(inverse.inverse, forward[0].position).y, point[0].y, 1e-14);

  constexpr double kStep = 1e-7;
  for (size_t i = 0; i < 8; ++i) {
    MatchTransform moved = kTilted;
    moved[i] += kStep;
    // The backward rows are derivatives by the forward coefficients, so the moved transform is
    // inverted afresh.
    for (const auto& [at, mapped] : {std::pair(Map(moved, point[0]), forward[0]),
                                     std::pair(Map(InvertTransform(moved).value(), point[0]), backward[0])}) {
      EXPECT_NEAR((at.x - mapped.position.x) / kStep, mapped.rowX[i], 1e-6) << i;
      EXPECT_NEAR((at.y - mapped.position.y) / kStep, mapped.rowY[i], 1e-6) << i;
    }
  }
}

TEST(Homography, MarksWhatItCannotMap) {
  std::array<MappedPoint, 1> mapped;
  // The divisor is -2 * 0.5 + 1 = 0; such a point gets 2^52 in both coordinates and a zero
  // gradient.
  MapPointsHomography(std::array{Vec2{0.5, 0}}, {1, 0, 0, 0, 1, 0, -2, 0, 1}, mapped);
  EXPECT_EQ(mapped[0].position, (Vec2{4503599627370496.0, 4503599627370496.0}));
  EXPECT_EQ(mapped[0].rowX, TransformGradient{});
  EXPECT_EQ(InvertHomography({1, 2, 0, 2, 4, 0, 0, 0, 1}).inverse, MatchTransform{});
}

TEST(DirectionCode, TurnsWithTheTransformAndWrapsAtHalfATurn) {
  // 255 codes span half a turn, so this angle is 30 codes, and code 240 becomes 270 - 255 = 15.
  const double angle = 30 * std::numbers::pi / 255;
  const MatchTransform turn = {
      std::cos(angle), -std::sin(angle), 9, std::sin(angle), std::cos(angle), 4, 0, 0, 1};
  for (int code = 0; code < 255; ++code) {
    EXPECT_EQ(TransformDirectionCode(static_cast<uint8_t>(code), turn, {50, 60}), (code + 30) % 255);
  }
  // 220 turns to 250, which is 8 codes from 3 across the wrap. Below, 30 and 130 are 100 apart,
  // cut to the limit of 45.
  EXPECT_EQ(CalcAngleDifference(220, turn, {}, 3, 45), 8);
  EXPECT_EQ(CalcAngleDifference(0, turn, {}, 130, 45), 45);
  EXPECT_FALSE(CalcAngleDifference(0, turn, {}, kUndefinedDirection, 45));
}

}  // namespace
}  // namespace kel
