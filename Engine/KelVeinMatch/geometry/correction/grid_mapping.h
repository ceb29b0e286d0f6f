// From a pixel of an output grid to the point of the frame that it shows.
#pragma once

#include "base/plane.h"
#include "base/small_matrix.h"
#include "geometry/camera/camera_intrinsics.h"

namespace kel {

/// A box of the corrected region, spread over an output grid.
struct GridMapping {
  Box box;
  Size output;

  /// The region coordinate of an output column or row.
  constexpr double X(int column) const {
    return box.x + static_cast<double>(column) * box.width / output.width;
  }
  constexpr double Y(int row) const { return box.y + static_cast<double>(row) * box.height / output.height; }
};

/// The point that the intrinsics give for a point of the region, in pixels of a frame of the size `target`.
constexpr Vec2 RegionToFrame(Vec2 point, Size reduced, Size target, const CameraIntrinsics& intrinsics) {
  const Vec2 source =
      EvalIntrinsicsPolynomial({point.x / reduced.width, point.y / reduced.height}, intrinsics);
  return {source.x * target.width, source.y * target.height};
}

}  // namespace kel
