// Between ideal points and image points.
//
// An ideal point is where a pinhole camera would see something, in pixels from the principal point. An image
// point is where the lens puts it, in pixels of the camera's full image. The lens moves a point from radius r
// to r·(1 + k1·r² + k2·r⁴).
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "base/small_matrix.h"
#include "geometry/camera/sensor_geometry.h"

namespace kel {

/// How far out the radial polynomial still rises, and so can be inverted; in pixels.
struct RadiusLimits {
  double ideal = 0;
  double distorted = 0;
};

/// The image point of a position in a picture of the camera's whole view at another resolution.
constexpr Vec2 ToCameraImage(Vec2 position, Size picture, const CameraModel& camera) {
  return {position.x * camera.width / picture.width, position.y * camera.height / picture.height};
}

/// The inverse of `ToCameraImage`.
constexpr Vec2 FromCameraImage(Vec2 image, Size picture, const CameraModel& camera) {
  return {image.x * picture.width / camera.width, image.y * picture.height / camera.height};
}

/// The image point of an ideal point.
constexpr Vec2 DistortPoint(Vec2 ideal, const CameraModel& camera) {
  const double squaredRadius = SquaredNorm(ideal);
  const double factor = (camera.k2 * squaredRadius + camera.k1) * squaredRadius + 1;
  return {camera.cx + camera.aspect * factor * ideal.x + camera.skew * factor * ideal.y,
          camera.cy + factor * ideal.y};
}

/// The ideal point of an image point; fails beyond the limits.
std::optional<Vec2> UndistortPoint(Vec2 image, const RadiusLimits& limits, const CameraModel& camera,
                                   ErrorRecord& error);

/// `UndistortPoint` for callers to whom a point beyond the limits is no failure.
std::optional<Vec2> TryUndistortPoint(Vec2 image, const RadiusLimits& limits, const CameraModel& camera);

/// The ideal radius of a distorted radius; fails beyond the limits.
std::optional<double> InvertRadialDistortion(double distorted, double k1, double k2,
                                             const RadiusLimits& limits, ErrorRecord& error);

/// The limits just inside the polynomial's first maximum; the largest double when it has none.
RadiusLimits CalcUndistortLimits(double k1, double k2);

}  // namespace kel
