/*
 * Overwrites one element at a time in calibration vectors and checks which values the two loaders
 * accept and which error code they record. The lens functions are then held against the renderer's
 * own projection, forwards and backwards, and their radius limits against a peak found by brute
 * force. A last check pins the order of the polynomial coefficients.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry/camera/camera_intrinsics.h"
#include "geometry/camera/lens.h"
#include "support/random.h"
#include "support/rendered_sensor.h"

namespace kel {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Change {
  size_t element;
  double value;
  ErrorCode code;
};

TEST(SensorGeometry, ChecksTheCameraVector) {
  constexpr ErrorCode kAccepted = ErrorCode::kNone;
  constexpr ErrorCode kRefused = ErrorCode::kNotPossible;
  // The radial limits are 4 / 1.8² and 4 / 1.8⁴ for a half height of 1.8 mm.
  const Change changes[] = {
      {0, 1.6, kAccepted},  {0, 2.5, kRefused},   {1, 18, kAccepted},    {1, 13, kRefused},
      {2, 0, kRefused},     {4, 0, kRefused},     {5, -1, kRefused},     {6, 1, kRefused},
      {7, -320, kAccepted}, {7, 319, kAccepted},  {7, 319.5, kRefused},  {8, -240.5, kRefused},
      {9, 1.23, kAccepted}, {9, -1.24, kRefused}, {10, 0.38, kAccepted}, {10, 0.39, kRefused},
      {11, 0, kRefused},
  };
  // Each case starts from a fresh vector and record, so a refusal can only come from the one
  // changed element. The limits work out as 4 / 3.24 = 1.2346 and 4 / 10.4976 = 0.381, which lie
  // between the accepted and refused values of elements 9 and 10.
  for (const Change& change : changes) {
    auto vector = palm::kWideAngleCamera.Calibration();
    vector[change.element] = change.value;
    ErrorRecord error;
    EXPECT_EQ(LoadCameraModel(vector, error).has_value(), change.code == kAccepted);
    EXPECT_EQ(error.code, change.code) << change.element << " = " << change.value;
  }
  ErrorRecord error;
  // A vector of the wrong length is an invalid argument, unlike a bad value in a vector of the
  // right length, which is "not possible".
  EXPECT_FALSE(LoadCameraModel(std::array<double, 11>{2, 12}, error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
  EXPECT_EQ(error.file, SourceFile{9});
}

TEST(SensorGeometry, ChecksAndNormalisesTheBeams) {
  const Change changes[] = {{0, 3, ErrorCode::kNotPossible},    {1, 30, ErrorCode::kNotPossible},
                            {21, -30, ErrorCode::kNotPossible}, {6, 0, ErrorCode::kNotPossible},
                            {24, -1, ErrorCode::kNotPossible},  {6, 2, ErrorCode::kNone}};
  for (const Change& change : changes) {
    auto vector = palm::Calibration(palm::MakeBeams());
    vector[change.element] = change.value;
    ErrorRecord error;
    const auto beams = LoadBeamTable(vector, error);
    EXPECT_EQ(error.code, change.code) << change.element;
    // Only the change of element 6 to 2 gets here. The direction must still have length 1, so the
    // loader divides the length out.
    if (beams) {
      EXPECT_EQ(beams->front().direction, (Vec3{0, 0, 1}));
    }
  }
  ErrorRecord error;
  EXPECT_FALSE(LoadBeamTable(std::array<double, 24>{4}, error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

TEST(SensorGeometry, RefusesEveryElementThatIsNotFinite) {
  for (const double value : {kInfinity, -kInfinity, std::nan("")}) {
    // The record is shared by all loads for this value and may hold an earlier error, so only the
    // results are checked.
    ErrorRecord error;
    for (size_t i = 0; i < 12; ++i) {
      auto vector = palm::kWideAngleCamera.Calibration();
      vector[i] = value;
      EXPECT_FALSE(LoadCameraModel(vector, error)) << i << " = " << value;
    }
    for (size_t i = 0; i < 25; ++i) {
      auto vector = palm::Calibration(palm::MakeBeams());
      vector[i] = value;
      EXPECT_FALSE(LoadBeamTable(vector, error)) << i << " = " << value;
    }
  }
}

TEST(Lens, AgreesWithTheRenderersProjectionInBothDirections) {
  test::Random random(3);
  for (const Vec2 radial :
       {Vec2{0, 0}, Vec2{-0.014, 0}, Vec2{0.05, 0.002}, Vec2{0.02, -0.002}, Vec2{-0.03, 0.0004}}) {
    const palm::Camera truth{
        .aspectTerm = 0.03, .skew = -0.02, .principalOffset = {7, -4}, .k1 = radial.x, .k2 = radial.y};
    const CameraModel camera = test::GeometryOf(truth).camera;
    const RadiusLimits limits = CalcUndistortLimits(camera.k1, camera.k2);
    for (int i = 0; i < 200; ++i) {
      // The first point is the exact centre, where the radius is zero.
      const Vec2 ideal = i == 0 ? Vec2{} : Vec2{random.Real(-300, 300), random.Real(-220, 220)};
      // With the focal length as depth, the projection of an undistorted pinhole gives x and y
      // back, so `ideal` is in pixels from the principal point.
      const palm::Point seen = truth.Project({ideal.x, ideal.y, truth.FocalPixels()});
      EXPECT_LT(SquaredNorm(DistortPoint(ideal, camera) - Vec2{seen.x, seen.y}), 1e-18);
      EXPECT_LT(SquaredNorm(TryUndistortPoint({seen.x, seen.y}, limits, camera).value() - ideal), 1e-16);
    }
  }
}

TEST(Lens, LimitsLieJustInsideTheFirstMaximum) {
  for (const auto [k1, k2] : {Vec2{-1e-6, 0}, Vec2{0, -1e-12}, Vec2{1e-6, -1e-11}, Vec2{-2e-6, 1e-12}}) {
    const auto distort = [k1 = k1, k2 = k2](double r) {
      return r + k1 * std::pow(r, 3) + k2 * std::pow(r, 5);
    };
    // The walk ends only because each pair has a maximum. For k1 = -1e-6 alone, the slope 1 −
    // 3e-6·r² is zero at r = 577.35, so the limit is about 576.8.
    double peak = 0;
    while (distort(peak + 0.01) > distort(peak)) peak += 0.01;
    const RadiusLimits limits = CalcUndistortLimits(k1, k2);
    EXPECT_NEAR(limits.ideal, 0.999 * peak, 0.01);

    ErrorRecord error;
    const double nearLimit = 0.98 * limits.ideal;
    EXPECT_NEAR(InvertRadialDistortion(distort(nearLimit), k1, k2, limits, error).value(), nearLimit, 1e-6);
    // The limit itself is already refused: the range of distorted radii excludes its upper end.
    EXPECT_FALSE(InvertRadialDistortion(limits.distorted, k1, k2, limits, error));
    EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
  }
  // The slope's minimum is 1 − 0.45·k1² / k2: here 0.55, then 0.0044, which counts as reaching zero.
  EXPECT_EQ(CalcUndistortLimits(-1e-6, 1e-12).ideal, std::numeric_limits<double>::max());
  // With u = r², the slope is 1 + 3·k1·u + 5·k2·u². Taking its discriminant as zero gives u = 2 /
  // 3e-6 = 666667, so r = 816.5 and the limit is 815.7.
  EXPECT_NEAR(CalcUndistortLimits(-1e-6, 4.52e-13).ideal, 0.999 / std::sqrt(1.5e-6), 1e-6);
}

TEST(CameraIntrinsics, TakesItsCoefficientsInTheOrderOfTheBlock) {
  // The offset is added first: (1, 4) becomes (2, 3). The x sum is then 698 and y picks the
  // monomial 12; the result adds a half to both.
  const CameraIntrinsics intrinsics{.offset = {1, -1},
                                    .sourceX = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                                    .sourceY = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}};
  // At (2, 3) the monomials are 1, 2, 3, 4, 6, 9, 8, 12, 18 and 27.
  EXPECT_EQ(EvalIntrinsicsPolynomial({1, 4}, intrinsics), (Vec2{698.5, 12.5}));
}

}  // namespace
}  // namespace kel
