// Where a ray meets a surface model: a search over its mesh, refined by Newton steps on the spline.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/small_matrix.h"
#include "geometry/pose/surface_model.h"

namespace kel {

/// A right-handed orthonormal frame (a, b, direction). A point is on the ray when, taken from the ray's
/// origin, it has no part along a or b.
struct RayFrame {
  Vec3 a;
  Vec3 b;
  Vec3 direction;

  /// The parts of a vector along a and b.
  constexpr Vec2 Across(Vec3 vector) const { return {DotN(a, vector), DotN(b, vector)}; }
};

/// The frame of a direction of any length; fails for one without length.
std::optional<RayFrame> MakeRayFrame(Vec3 direction, ErrorRecord& error);

/// The surface coordinates of the hit, or nothing for a miss. A ray without a direction misses, and that
/// alone leaves a record.
std::optional<Vec2> IntersectSurface(const SurfaceModel& surface, Vec3 origin, Vec3 direction,
                                     ErrorRecord& error);

}  // namespace kel
