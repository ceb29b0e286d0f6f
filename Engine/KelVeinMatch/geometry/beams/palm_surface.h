// The palm flattened: the image that a distortion-free camera would take if it faced the palm squarely.
//
// Surface points are pixels of that image. A point that cannot be mapped is no failure and records nothing.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/outcome.h"
#include "base/plane.h"
#include "base/small_matrix.h"
#include "geometry/beams/palm_plane.h"
#include "geometry/camera/lens.h"
#include "geometry/camera/sensor_geometry.h"

namespace kel {

/// A palm shape laid onto its tangent plane, and the virtual camera that faces this plane.
struct PalmSurface {
  CameraModel camera;  ///< The real camera.
  RadiusLimits limits;
  PalmPlane shape;
  Matrix3 facing{};  ///< Turns the shape's coordinates so that the tangent plane's normal is the z axis.
  double side = 1;   ///< 1 when the camera sees the inside of a curved shape, −1 the outside.
  double tangentDistance = 0;  ///< From the camera to the tangent plane of a curved shape.
  double virtualFocal = 0;
  Matrix3 toSurface{};    ///< To homogeneous surface points: from ideal points, or from the tangent plane.
  Matrix3 fromSurface{};  ///< The way back.
};

/// What `RescaleSurface` needs to bring a surface to the scale of the image at the principal point.
struct SurfaceScale {
  double scale = 1;
  Vec2 offset;  ///< In surface pixels before scaling.
};

/// A rectangle of surface points.
struct SurfaceBounds {
  Vec2 min;
  Vec2 max;
};

/// Builds the surface of a shape. A plane tilted by more than 20° and a degenerate shape have none.
Outcome<PalmSurface> FitSurface(const PalmPlane& shape, const SensorGeometry& geometry, ErrorRecord& error);

/// The surface point seen at an image point.
std::optional<Vec2> ImageToSurface(Vec2 image, const PalmSurface& surface);

/// The image point at which a surface point is seen.
std::optional<Vec2> SurfaceToImage(Vec2 point, const PalmSurface& surface);

/// Gives the virtual camera the focal length f·scale and the principal point (cx, cy) − scale·offset.
/// Fails unless the scale is positive.
Status RescaleSurface(const SurfaceScale& change, PalmSurface& surface, ErrorRecord& error);

/// Measures the surface at the principal point; nothing when that cannot be mapped.
std::optional<SurfaceScale> CalcSurfaceScale(const PalmSurface& surface);

/// The surface at the scale at which the principal point maps onto itself, and a pixel there onto at most one
/// surface pixel. Nothing when that point cannot be mapped.
std::optional<PalmSurface> NormaliseSurfaceScale(PalmSurface surface);

/// The bounds of the outline of a mask that shows the camera's whole view at any resolution. Nothing when
/// they have no area or an outline pixel cannot be mapped.
std::optional<SurfaceBounds> CalcSurfaceBounds(ImageView mask, const PalmSurface& surface);

}  // namespace kel
