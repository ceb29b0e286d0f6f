/*
 * Carries points between the camera image and a flattened picture of a plane, sphere or cylinder,
 * in both directions. `FitSurface` lets the shape's `FaceShape` overload find a rotation, from
 * which `SetVirtualCamera` derives the two matrices that the mappings share. `ImageToSurface`
 * removes the lens distortion and hands the ideal point to the shape's `IdealToSurface`;
 * `SurfaceToImage` runs `SurfaceToIdeal` and then distorts. For curved shapes `FaceShape` also
 * stores the side and the tangent distance, which the mappings back to the image need.
 */
#include "geometry/beams/palm_surface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr SourceFile kFile{16};
constexpr double kMinFacingCosine = 0.9396926207859084;  // cos 20°
constexpr double kQuarterTurn = kPi / 2;

Vec3 Homogeneous(Vec2 point) { return {point.x, point.y, 1}; }

/// Nothing for a point that is not in front of the camera.
std::optional<Vec2> Project(const Matrix3& projection, Vec3 point) {
  const Vec3 projected = MatVec3(projection, point);
  if (!(projected.z > 0)) return std::nullopt;
  return projected.Xy() / projected.z;
}

/// Ideal point to viewing ray, and camera-frame point to ideal point.
Matrix3 RayMatrix(const CameraModel& camera) { return DiagMatrix3(1, 1, camera.focal); }
Matrix3 IdealMatrix(const CameraModel& camera) { return DiagMatrix3(camera.focal, camera.focal, 1); }

// Starts from the real camera each time, so a change replaces the previous one instead of adding
// to it. `backProjection` is the inverse of `projection` times the focal length: it turns a pixel
// into a ray whose z is `focal`.
void SetVirtualCamera(const SurfaceScale& change, PalmSurface& surface) {
  const double focal = surface.camera.focal * change.scale;
  const Vec2 centre = surface.camera.PrincipalPoint() - change.scale * change.offset;
  const Matrix3 projection{focal, 0, centre.x, 0, focal, centre.y, 0, 0, 1};
  const Matrix3 backProjection{1, 0, -centre.x, 0, 1, -centre.y, 0, 0, focal};
  surface.virtualFocal = focal;
  surface.toSurface = MatMul3(projection, surface.facing);
  surface.fromSurface = MatTMul3(surface.facing, backProjection);

  // A plane needs no flattening, so one homography leads all the way from and to ideal points.
  if (std::holds_alternative<PlaneShape>(surface.shape)) {
    surface.toSurface = MatMul3(surface.toSurface, RayMatrix(surface.camera));
    surface.fromSurface = MatMul3(IdealMatrix(surface.camera), surface.fromSurface);
  }
}

/// The point of the tangent plane that a surface point shows.
Vec3 ToTangentPlane(Vec2 point, const PalmSurface& surface) {
  // The factor moves the ray from depth `virtualFocal` to the tangent plane. With a focal length
  // of 500 and a distance of 100, a pixel 50 right of the centre gives (50, 0, 500) · 0.2 = (10,
  // 0, 100) before the turn by `facing`. Not for planes, whose `fromSurface` ends in ideal points.
  return (surface.tangentDistance / surface.virtualFocal) * MatVec3(surface.fromSurface, Homogeneous(point));
}

// A sphere, and a cylinder's circle, share their geometry; they differ only in dimension.

/// From the centre to the surface point.
template <typename Shape>
auto Pole(const Shape& shape) {
  return shape.surfacePoint - shape.centre;
}

/// Positive when the camera is outside the shape; the product of the two parameters at which a unit ray meets
/// it.
template <typename Shape>
double CameraPower(const Shape& shape) {
  return SquaredNorm(shape.centre) - Square(shape.radius);
}

/// Sets the side and the tangent distance, and returns the tangent plane's normal; nothing when degenerate.
template <typename Shape>
auto FindTangentPlane(const Shape& shape, PalmSurface& surface) -> std::optional<decltype(Pole(shape))> {
  // Zero means that the tangent plane passes through the camera. A centre at z = 100, radius 60
  // and surface point at z = 40 give −60 · 40 = −2400, hence side −1, distance 40 and the normal
  // +z, away from the camera.
  const double alignment = DotN(Pole(shape), shape.surfacePoint);
  if (!(shape.radius > 0) || !(std::abs(alignment) > 0)) return std::nullopt;
  surface.side = alignment > 0 ? 1 : -1;
  surface.tangentDistance = surface.side * alignment / shape.radius;
  return surface.side * Pole(shape) / shape.radius;
}

/// The t > 0 at which t·ray meets the shape, on the side of the surface point where there is a choice.
template <typename Shape, typename Vec>
std::optional<double> Intersect(const Shape& shape, Vec ray) {
  const double squaredLength = SquaredNorm(ray);
  const double middle = DotN(ray, shape.centre);
  const double discriminant = Square(middle) - squaredLength * CameraPower(shape);
  if (!(squaredLength > 0) || !(discriminant >= 0)) return std::nullopt;
  // The sign puts the intersection on the surface point's side first. With the centre at z = 100,
  // radius 60, surface point at z = 40 and ray (0, 0, 1), the discriminant is 3600 and `half` is
  // −60, so t = 40 is tried before 160.
  const double half = (DotN(ray, Pole(shape)) < 0 ? -1 : 1) * std::sqrt(discriminant);
  for (const double t : {(middle + half) / squaredLength, (middle - half) / squaredLength}) {
    if (t > 0) return t;
  }
  return std::nullopt;
}

/// Whether `Intersect` would choose this point of the shape for the ray through it.
template <typename Shape, typename Vec>
bool IsVisible(const Shape& shape, Vec point) {
  const double squaredDistance = SquaredNorm(point);
  const double power = CameraPower(shape);
  // From inside the shape a ray has just one intersection ahead, so there is no choice to check.
  if (squaredDistance <= 0 || power <= 0) return true;
  // The ray through the point meets the shape at t = 1 and at t = power / squaredDistance. For a
  // power of 6400, the point at distance 40 gives 3, so the other intersection lies behind it; the
  // point at 160 gives −0.75, so the other lies in front.
  const double toOtherIntersection = power / squaredDistance - 1;
  return DotN(Pole(shape), point) > 0 ? toOtherIntersection <= 0 : toOtherIntersection >= 0;
}

// The plane.

Outcome<Matrix3> FaceShape(const PlaneShape& plane, PalmSurface& /*surface*/, ErrorRecord& error) {
  // For a unit normal, z is the cosine of the tilt against the optical axis. The negated test
  // refuses NaN as well.
  if (!(plane.normal.z >= kMinFacingCosine)) return kNothing;
  const auto rotation = RotationFromZAxis(plane.normal, error);
  if (!rotation) return kFailed;
  return *rotation;
}

std::optional<Vec2> IdealToSurface(const PlaneShape& /*plane*/, Vec2 ideal, const PalmSurface& surface) {
  return Project(surface.toSurface, Homogeneous(ideal));
}

std::optional<Vec2> SurfaceToIdeal(const PlaneShape& /*plane*/, Vec2 point, const PalmSurface& surface) {
  return Project(surface.fromSurface, Homogeneous(point));
}

// The sphere: its near half is projected from the antipode of the surface point onto the tangent plane.

Vec3 Antipode(const SphereShape& sphere) { return 2 * sphere.centre - sphere.surfacePoint; }

Outcome<Matrix3> FaceShape(const SphereShape& sphere, PalmSurface& surface, ErrorRecord& error) {
  const auto normal = FindTangentPlane(sphere, surface);
  if (!normal) return kNothing;
  const auto rotation = RotationFromZAxis(*normal, error);
  if (!rotation) return kFailed;
  return *rotation;
}

std::optional<Vec2> IdealToSurface(const SphereShape& sphere, Vec2 ideal, const PalmSurface& surface) {
  const Vec3 ray{ideal.x, ideal.y, surface.camera.focal};
  const auto t = Intersect(sphere, ray);
  if (!t) return std::nullopt;
  const Vec3 hit = *t * ray;
  // Keeps the half around the surface point; the far half would spread without bound as it nears
  // the antipode.
  if (DotN(hit - sphere.centre, Pole(sphere)) <= 0) return std::nullopt;

  const Vec3 chord = hit - Antipode(sphere);
  const double height = DotN(surface.side * Pole(sphere) / sphere.radius, chord);
  if (!(surface.side * height > 0)) return std::nullopt;
  // The tangent plane lies two radii from the antipode, so the chord is lengthened until it gets
  // there. With radius 60 and a hit 90 above the antipode, the stretch is 120 / 90 = 4/3.
  const double stretch = 2 * surface.side * sphere.radius / height;
  return Project(surface.toSurface, Antipode(sphere) + stretch * chord);
}

std::optional<Vec2> SurfaceToIdeal(const SphereShape& sphere, Vec2 point, const PalmSurface& surface) {
  const Vec3 chord = ToTangentPlane(point, surface) - Antipode(sphere);
  const double height = DotN(chord, Pole(sphere));
  if (!(SquaredNorm(chord) > 0 && height > 0)) return std::nullopt;
  // The line from the antipode meets the sphere again at this fraction of the chord. It is 1 at
  // the surface point, where the chord is the whole diameter.
  const Vec3 hit = Antipode(sphere) + (2 * height / SquaredNorm(chord)) * chord;
  // The same half as in `IdealToSurface`: tangent points two radii or more from the surface point
  // are refused.
  if (DotN(Pole(sphere), hit) - DotN(sphere.centre, Pole(sphere)) <= 0) return std::nullopt;
  // Even on the near half, a point can be hidden behind the curve; its image position would show
  // another point.
  if (!IsVisible(sphere, hit)) return std::nullopt;
  return Project(IdealMatrix(surface.camera), hit);
}

// The cylinder: its near half is unrolled onto the tangent plane, in the coordinates of the axis frame.

Outcome<Matrix3> FaceShape(const CylinderShape& cylinder, PalmSurface& surface, ErrorRecord& error) {
  const auto normal = FindTangentPlane(cylinder, surface);
  if (!normal) return kNothing;
  const auto rotation = RotationFromZAxis(MatVec3(cylinder.axisFrame, {normal->x, normal->y, 0}), error);
  if (!rotation) return kFailed;
  // The product takes coordinates of the axis frame, so a cylinder's `toSurface` and `fromSurface`
  // work in that frame and not in the camera's.
  return MatMul3(*rotation, cylinder.axisFrame);
}

// As long as the radius, so an angle times this vector is the arc length along the tangent.
Vec2 Tangent(const CylinderShape& cylinder) { return {-Pole(cylinder).y, Pole(cylinder).x}; }

std::optional<Vec2> IdealToSurface(const CylinderShape& cylinder, Vec2 ideal, const PalmSurface& surface) {
  const Vec3 ray = MatTVec3(cylinder.axisFrame, {ideal.x, ideal.y, surface.camera.focal});
  // The axis direction plays no part in the meeting with the circle; the same t then gives the
  // position along the axis in `hit.z`.
  const auto t = Intersect(cylinder, ray.Xy());
  if (!t) return std::nullopt;
  const Vec3 hit = *t * ray;

  const Vec2 spoke = hit.Xy() - cylinder.centre;
  const Vec2 turn{DotN(Pole(cylinder), spoke), Cross2(Pole(cylinder), spoke)};
  const double angle = std::atan2(turn.y, turn.x);
  // A zero `turn` has no direction, yet `atan2` would return 0 and pass it off as the surface
  // point.
  if (turn == Vec2{} || std::abs(angle) > kQuarterTurn) return std::nullopt;
  const Vec2 unrolled = cylinder.surfacePoint + angle * Tangent(cylinder);
  return Project(surface.toSurface, {unrolled.x, unrolled.y, hit.z});
}

std::optional<Vec2> SurfaceToIdeal(const CylinderShape& cylinder, Vec2 point, const PalmSurface& surface) {
  const Vec3 unrolled = ToTangentPlane(point, surface);
  // Arc length back to angle: with radius 60, a point 30 along the tangent gives 60 · 30 / 3600 =
  // 0.5 radians.
  const double angle =
      Cross2(Pole(cylinder), unrolled.Xy() - cylinder.surfacePoint) / Square(cylinder.radius);
  if (std::abs(angle) > kQuarterTurn) return std::nullopt;
  const double cosine = std::cos(angle);
  const double sine = std::sin(angle);
  const Vec2 pole = Pole(cylinder);
  const Vec2 hit = cylinder.centre + Vec2{cosine * pole.x - sine * pole.y, sine * pole.x + cosine * pole.y};
  // Two coordinates are enough, since moving along the axis does not change which intersection
  // comes first.
  if (!IsVisible(cylinder, hit)) return std::nullopt;
  return Project(MatMul3(IdealMatrix(surface.camera), cylinder.axisFrame), {hit.x, hit.y, unrolled.z});
}

bool IsOnOutline(ImageView mask, int x, int y) {
  if (mask(x, y) == 0) return false;
  // Mask pixels on the border count as outline, and returning here keeps the neighbour reads below
  // inside the image.
  if (x == 0 || y == 0 || x == mask.Width() - 1 || y == mask.Height() - 1) return true;
  return mask(x - 1, y) == 0 || mask(x + 1, y) == 0 || mask(x, y - 1) == 0 || mask(x, y + 1) == 0;
}

}  // namespace

Outcome<PalmSurface> FitSurface(const PalmPlane& shape, const SensorGeometry& geometry, ErrorRecord& error) {
  if (!ValidateSensorGeometry(geometry, error)) return kFailed;
  PalmSurface surface{.camera = geometry.camera,
                      .limits = CalcUndistortLimits(geometry.camera.k1, geometry.camera.k2),
                      .shape = shape};
  const auto facing = std::visit([&](const auto& held) { return FaceShape(held, surface, error); }, shape);
  if (facing.Failed()) return Fail(kFile, ErrorCode::kStepFailed, error);
  // An unsuitable shape leaves the error record alone; only a failed rotation is reported.
  if (!facing) return kNothing;
  surface.facing = *facing;
  // Scale 1 and no offset give the virtual camera the real focal length and principal point.
  SetVirtualCamera({}, surface);
  return surface;
}

std::optional<Vec2> ImageToSurface(Vec2 image, const PalmSurface& surface) {
  const auto ideal = TryUndistortPoint(image, surface.limits, surface.camera);
  if (!ideal) return std::nullopt;
  return std::visit([&](const auto& shape) { return IdealToSurface(shape, *ideal, surface); }, surface.shape);
}

std::optional<Vec2> SurfaceToImage(Vec2 point, const PalmSurface& surface) {
  const auto ideal =
      std::visit([&](const auto& shape) { return SurfaceToIdeal(shape, point, surface); }, surface.shape);
  if (!ideal) return std::nullopt;
  return DistortPoint(*ideal, surface.camera);
}

Status RescaleSurface(const SurfaceScale& change, PalmSurface& surface, ErrorRecord& error) {
  if (!(change.scale > 0)) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  SetVirtualCamera(change, surface);
  return kOk;
}

// Expects the virtual camera at scale 1 without offset, because `SetVirtualCamera` applies the
// result to the real camera's values.
std::optional<SurfaceScale> CalcSurfaceScale(const PalmSurface& surface) {
  const Vec2 principal = surface.camera.PrincipalPoint();
  const auto centre = ImageToSurface(principal, surface);
  const auto right = ImageToSurface(principal + Vec2{1, 0}, surface);
  const auto below = ImageToSurface(principal + Vec2{0, 1}, surface);
  if (!centre || !right || !below) return std::nullopt;
  // The larger step decides, so neither direction exceeds one surface pixel. If the principal
  // point (320, 240) maps to (330, 240) and the larger step is 2, the scale is 0.5 and the offset
  // (10, 0); the point then lands at 315 + 0.5 · 10 = 320.
  const double squaredStep = std::max(SquaredNorm(*right - *centre), SquaredNorm(*below - *centre));
  if (!(squaredStep > 0 && std::isfinite(squaredStep))) return std::nullopt;
  return SurfaceScale{1 / std::sqrt(squaredStep), *centre - principal};
}

std::optional<PalmSurface> NormaliseSurfaceScale(PalmSurface surface) {
  // Undoes any earlier rescaling, which would otherwise distort the measurement. The surface is a
  // copy, so the caller's stays as it was.
  SetVirtualCamera({}, surface);
  const auto change = CalcSurfaceScale(surface);
  if (!change) return std::nullopt;
  SetVirtualCamera(*change, surface);
  return surface;
}

std::optional<SurfaceBounds> CalcSurfaceBounds(ImageView mask, const PalmSurface& surface) {
  constexpr double kFar = std::numeric_limits<double>::max();
  // Starts inside out, so the first point sets both corners and an empty mask fails the area test
  // at the end.
  SurfaceBounds bounds{{kFar, kFar}, {-kFar, -kFar}};
  for (int y = 0; y < mask.Height(); ++y) {
    for (int x = 0; x < mask.Width(); ++x) {
      if (!IsOnOutline(mask, x, y)) continue;
      const auto point =
          ImageToSurface(ToCameraImage(PixelPoint(x, y), mask.GetSize(), surface.camera), surface);
      // One unmapped pixel voids the result, since the remaining ones could give too small a
      // rectangle.
      if (!point) return std::nullopt;
      bounds.min = {std::min(bounds.min.x, point->x), std::min(bounds.min.y, point->y)};
      bounds.max = {std::max(bounds.max.x, point->x), std::max(bounds.max.y, point->y)};
    }
  }
  if (bounds.min.x >= bounds.max.x || bounds.min.y >= bounds.max.y) return std::nullopt;
  return bounds;
}

}  // namespace kel
