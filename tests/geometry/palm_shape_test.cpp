/*
 * Fits palm shapes to depths computed from known planes, spheres and cylinders, then checks how
 * points of the image and of the flattened surface map onto each other. The fitting tests go from
 * Measure through Fit to the shape's parameters; the mapping tests hand a shape to SurfaceOf and
 * compare it with closed formulas through Seen and ExpectLinked. Measure and Fit must get the same
 * geometry, since the depths are taken at that sensor's beam origins. Where the error record is
 * checked, it tells a plain refusal, which leaves it unset, from a failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "base/numeric.h"
#include "geometry/beams/distance_result.h"
#include "support/rendered_sensor.h"

namespace kel {
namespace {

// The optical axis meets the frame here, and the flattened surface has its origin here in the
// checks below.
constexpr Vec2 kCentre{320, 240};

double Distance(Vec2 a, Vec2 b) { return std::sqrt(SquaredNorm(a - b)); }
double Distance(Vec3 a, Vec3 b) { return std::sqrt(SquaredNorm(a - b)); }

// Parallel beams from a rhombus, since the corners of a square lie on one circle and fix no sphere.
SensorGeometry RhombusSensor() {
  palm::Beams beams = palm::MakeBeams();
  beams[0].origin = {-20, 0, 0};
  beams[1].origin = {0, -10, 0};
  beams[2].origin = {0, 10, 0};
  beams[3].origin = {20, 0, 0};
  return test::GeometryOf(palm::kWideAngleCamera, beams);
}

// What parallel beams measure on the surface z = depthAt(x, y).
template <typename DepthAt>
BeamDistances Measure(const SensorGeometry& geometry, const DepthAt& depthAt) {
  BeamDistances distances;
  for (size_t i = 0; i < distances.size(); ++i) {
    // Beams along z from origins at z = 0 measure the height of the surface itself. No normal is
    // filled in, which the fit by normals depends on.
    distances[i] = {.status = DepthStatus::kFromCentre, .depth = depthAt(geometry.beams[i].origin.Xy())};
  }
  return distances;
}

// The template argument must name the shape that the fit produces, since std::get throws on
// another one. When nothing was fitted, the expectation fails and the test goes on with an empty
// shape.
template <typename Shape>
Shape Fit(const BeamDistances& distances, ShapeFit fit, const SensorGeometry& geometry) {
  ErrorRecord error;
  const auto shape = FitPalmPlane(distances, fit, geometry, error);
  EXPECT_TRUE(shape);
  return shape ? std::get<Shape>(*shape) : Shape{};
}

PalmSurface SurfaceOf(const PalmPlane& shape, const palm::Camera& camera = palm::kWideAngleCamera) {
  ErrorRecord error;
  const auto surface = FitSurface(shape, test::GeometryOf(camera), error);
  EXPECT_TRUE(surface);
  return surface ? *surface : PalmSurface{};
}

Vec2 Seen(Vec3 point) {
  const palm::Point pixel = palm::kWideAngleCamera.Project({point.x, point.y, point.z});
  return {pixel.x, pixel.y};
}

// Each direction is checked against a known point, so errors that undo each other in a round trip
// still show.
void ExpectLinked(const PalmSurface& surface, Vec2 image, Vec2 onSurface) {
  EXPECT_LT(Distance(ImageToSurface(image, surface).value(), onSurface), 1e-6);
  EXPECT_LT(Distance(SurfaceToImage(onSurface, surface).value(), image), 1e-6);
}

TEST(PalmPlane, RecoversAPlaneFromFourOrThreeBeams) {
  const SensorGeometry geometry = test::GeometryOf();
  BeamDistances distances = Measure(geometry, [](Vec2 p) { return 55 + 0.1 * p.x - 0.2 * p.y; });
  for (int round = 0; round < 2; ++round) {
    const auto plane = Fit<PlaneShape>(distances, ShapeFit::kPlane, geometry);
    // The plane is −0.1x + 0.2y + z = 55. Dividing by the length √(0.01 + 0.04 + 1) gives the unit
    // normal and the offset.
    EXPECT_LT(Distance(plane.normal, Vec3{-0.1, 0.2, 1} / std::sqrt(1.05)), 1e-12);
    EXPECT_NEAR(plane.offset, 55 / std::sqrt(1.05), 1e-10);
    // Drops one beam after each round: the first fit has four, the second three, and the refusals
    // below find two.
    distances[round] = {};
  }
  ErrorRecord error;
  for (const ShapeFit fit : {ShapeFit::kPlane, ShapeFit::kSphere, ShapeFit::kCylinderByPoints}) {
    EXPECT_FALSE(FitPalmPlane(distances, fit, geometry, error));
  }
  EXPECT_FALSE(error.set);
}

TEST(PalmPlane, WeighsFarPointsLess) {
  // Opposite beams agree, so the plane is level at the weighted mean, with (50 / 100)⁴ for the far pair.
  const SensorGeometry geometry = test::GeometryOf();
  const BeamDistances distances = Measure(geometry, [](Vec2 p) { return p.x * p.y > 0 ? 40.0 : 100.0; });
  // The near pair counts in full, not with (50 / 40)⁴ = 2.44, so the offset is (40 + 100 / 16) /
  // (1 + 1 / 16), about 43.5.
  EXPECT_NEAR(Fit<PlaneShape>(distances, ShapeFit::kPlane, geometry).offset, (40 + 6.25) / 1.0625, 1e-9);
}

TEST(PalmPlane, RecoversASphere) {
  constexpr Vec3 kMiddle{3, -2, -10};
  const SensorGeometry geometry = RhombusSensor();
  const auto sphere = Fit<SphereShape>(
      Measure(geometry,
              [&](Vec2 p) { return kMiddle.z + std::sqrt(70 * 70 - SquaredNorm(p - kMiddle.Xy())); }),
      ShapeFit::kSphere, geometry);
  EXPECT_LT(Distance(sphere.centre, kMiddle), 1e-8);
  EXPECT_NEAR(sphere.radius, 70, 1e-8);
  EXPECT_NEAR(Distance(sphere.surfacePoint, kMiddle), 70, 1e-8);
  // The surface point must lie not just on the sphere but also close to the optical axis.
  EXPECT_LT(SquaredNorm(sphere.surfacePoint.Xy()), 1);
}

TEST(PalmPlane, RecoversACylinderByEitherChoiceOfAxis) {
  // The axis runs along y through (4, −5); the beams at x = 0 lie on one of its straight lines.
  const SensorGeometry geometry = RhombusSensor();
  BeamDistances distances =
      Measure(geometry, [](Vec2 p) { return -5 + std::sqrt(60 * 60 - Square(p.x - 4)); });
  ErrorRecord error;
  // The depths carry no normals yet, so this fit has nothing to go by.
  EXPECT_FALSE(FitPalmPlane(distances, ShapeFit::kCylinderByNormals, geometry, error));
  for (size_t i = 0; i < distances.size(); ++i) {
    distances[i].status = DepthStatus::kFromEllipse;
    // A cylinder's normal points from its axis to the surface: the offset from (4, −5) in x and z,
    // divided by the radius to unit length.
    distances[i].normal = Vec3{geometry.beams[i].origin.x - 4, 0, distances[i].depth + 5} / 60;
  }
  for (const ShapeFit fit : {ShapeFit::kCylinderByPoints, ShapeFit::kCylinderByNormals}) {
    const auto cylinder = Fit<CylinderShape>(distances, fit, geometry);
    EXPECT_NEAR(cylinder.radius, 60, 1e-8);
    EXPECT_LT(Distance(MatVec3(cylinder.axisFrame, {0, 0, 1}), {0, 1, 0}), 1e-12);
    // The centre is given in the frame's first two coordinates, across the axis, so it is turned
    // into camera coordinates before the comparison.
    EXPECT_LT(Distance(MatVec3(cylinder.axisFrame, {cylinder.centre.x, cylinder.centre.y, 0}), {4, 0, -5}),
              1e-8);
  }
}

TEST(PalmSurface, APlaneIsSeenSquarely) {
  const double focal = palm::kWideAngleCamera.FocalPixels();
  for (const double degrees : {0.0, 15.0}) {
    const double tilt = palm::Radians(degrees);
    const Vec3 normal{0, std::sin(tilt), std::cos(tilt)};
    const Vec3 down{0, std::cos(tilt), -std::sin(tilt)};
    const PalmSurface surface = SurfaceOf(PlaneShape{normal, 50});
    for (const Vec2 onPalm : {Vec2{0, 0}, Vec2{30, -20}, Vec2{-45, 35}}) {
      // 50 · normal is the foot of the perpendicular from the camera. It lands on kCentre whatever
      // the tilt, and around it the palm appears as if it faced the camera at distance 50.
      ExpectLinked(surface, Seen(50 * normal + Vec3{onPalm.x, 0, 0} + onPalm.y * down),
                   kCentre + focal / 50 * onPalm);
    }
  }
  ErrorRecord error;
  // 0.36 radians are 20.6 degrees, which is too much tilt, while the 15 degrees above still pass.
  EXPECT_FALSE(FitSurface(PlaneShape{{0, std::sin(0.36), std::cos(0.36)}, 50}, test::GeometryOf(), error));
  EXPECT_FALSE(error.set);
}

// Hollow and bulging shapes of radius 80 that touch the plane z = 50 on the optical axis.
TEST(PalmSurface, SpheresAreProjectedAndCylindersUnrolled) {
  const double pixelsPerMm = palm::kWideAngleCamera.FocalPixels() / 50;
  constexpr Matrix3 kAxisAlongY = MatrixFromColumns({0, 0, 1}, {1, 0, 0}, {0, 1, 0});
  for (const double side : {1.0, -1.0}) {
    // With side 1 the centre lies at −30, so the camera is inside and sees a hollow. With side −1
    // it lies at 130 and the shape bulges towards the camera.
    const double centreZ = 50 - side * 80;
    const PalmSurface sphere = SurfaceOf(SphereShape{{0, 0, centreZ}, 80, {0, 0, 50}});
    // This frame's first coordinate is the camera's z and its second the camera's x, so the axis
    // passes through {centreZ, 0} and the surface point is {50, 0}.
    const PalmSurface cylinder = SurfaceOf(CylinderShape{{centreZ, 0}, 80, {50, 0}, kAxisAlongY});
    for (const double angle : {0.0, 0.2, -0.45}) {
      const double across = 80 * std::sin(angle);
      const double z = centreZ + side * 80 * std::cos(angle);
      // The sphere is projected stereographically, to 2 · 80 · tan(angle / 2) from the centre. The
      // cylinder keeps the arc length 80 · angle and the distance along its axis.
      ExpectLinked(sphere, Seen({0.6 * across, 0.8 * across, z}),
                   kCentre + pixelsPerMm * 160 * std::tan(angle / 2) * Vec2{0.6, 0.8});
      ExpectLinked(cylinder, Seen({across, -12, z}), kCentre + pixelsPerMm * Vec2{80 * angle, -12});
    }
    // Beyond a quarter turn; and on a bulging shape, 1.2 radians round is hidden behind the horizon.
    for (const PalmSurface* surface : {&sphere, &cylinder}) {
      // On the hollow sphere 170 is 2 · atan(170 / 160) = 93.5 degrees round, on the cylinder 170
      // / 80 = 2.1 radians. The bulging shapes end at a horizon of acos(80 / 130) = 52 degrees,
      // and 100 is past it on both.
      EXPECT_FALSE(SurfaceToImage(kCentre + pixelsPerMm * Vec2{side > 0 ? 170.0 : 100.0, 0}, *surface));
    }
    // From inside the hollow shape this ray meets the surface, but it passes beside the bulging
    // one.
    EXPECT_EQ(ImageToSurface({600, 240}, sphere).has_value(), side > 0);
    EXPECT_EQ(ImageToSurface({600, 240}, cylinder).has_value(), side > 0);
  }
}

TEST(PalmSurface, AFitFromDepthsKeepsThePrincipalPointAndItsScale) {
  const std::array<double, kBeamCount> depths{50, 55, 53, 52};
  for (const ShapeFit fit : {ShapeFit::kPlane, ShapeFit::kSphere, ShapeFit::kCylinderByPoints}) {
    ErrorRecord error;
    const auto result = FitFromBeamDistances(fit, depths, RhombusSensor(), error);
    ASSERT_TRUE(result);
    PalmSurface surface = *result->surface;
    ExpectLinked(surface, kCentre, kCentre);
    // Of the steps one pixel to the right and one pixel down, the longer must keep the length 1 on
    // the surface.
    EXPECT_NEAR(std::max(Distance(ImageToSurface({321, 240}, surface).value(), kCentre),
                         Distance(ImageToSurface({320, 241}, surface).value(), kCentre)),
                1, 1e-9);
    ExpectLinked(surface, {250, 300}, ImageToSurface({250, 300}, surface).value());
    EXPECT_FALSE(RescaleSurface({.scale = 0}, surface, error));
  }
}

TEST(PalmSurface, BoundsFollowTheMasksOutline) {
  Image mask({160, 120});
  mask(40, 30) = kMaskSet;
  ErrorRecord error;
  const DistanceResult pinhole = test::DefaultDistanceResult(test::GeometryOf({}));
  // A single pixel has no extent and gives no bounds.
  EXPECT_FALSE(GetMaskSurfaceBounds(mask, pinhole, error));
  mask(159, 100) = kMaskSet;
  const auto bounds = GetMaskSurfaceBounds(mask, pinhole, error);
  ASSERT_TRUE(bounds);
  // One mask pixel stands for 4 frame pixels a side, so (40, 30) becomes (160, 120) and (159, 100)
  // becomes (636, 400). Without distortion the surface has the frame's own coordinates.
  EXPECT_LT(Distance(bounds->min, {160, 120}) + Distance(bounds->max, {636, 400}), 1e-9);

  // This lens's image circle ends before the frame's side, which is no failure.
  EXPECT_FALSE(
      GetMaskSurfaceBounds(mask, test::DefaultDistanceResult(test::GeometryOf({.k1 = -0.05})), error));
  EXPECT_FALSE(error.set);
  // A result without a surface is an invalid argument and sets the error, so this must come after
  // the check that it is unset.
  EXPECT_TRUE(GetMaskSurfaceBounds(mask, {}, error).Failed());
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

}  // namespace
}  // namespace kel
