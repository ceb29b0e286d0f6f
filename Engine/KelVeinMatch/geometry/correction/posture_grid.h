// Which point of the hand model each pixel of a posture-corrected image shows.
#pragma once

#include <limits>

#include "base/plane.h"
#include "base/small_matrix.h"
#include "geometry/correction/grid_mapping.h"

namespace kel {

/// The camera through which the model is seen at its standard pose: a pinhole on the frame's centre.
inline constexpr Size kPostureFrame{640, 480};
inline constexpr double kPosturePitch = 0.0075;         ///< Millimetres per pixel.
inline constexpr double kPostureFocalLength = 1.22512;  ///< Millimetres.

/// The box of that camera's frame that holds the palm, and the grid over it. Any side but 0 counts as 1.
constexpr GridMapping PostureGridLayout(int side) {
  return side == 0 ? GridMapping{{140, 76, 336, 328}, {280, 276}}
                   : GridMapping{{128, 60, 396, 356}, {280, 252}};
}

/// A point of the hand model in millimetres. The default stands for a pixel beside the palm.
struct PostureRecord {
  static constexpr float kNoSurface = std::numeric_limits<float>::max();

  float x = kNoSurface;
  float y = kNoSurface;
  float z = kNoSurface;

  constexpr bool Empty() const { return z == kNoSurface; }
  constexpr Vec3 Point() const { return {x, y, z}; }
};

/// The point at `depth` that the standard camera sees `offset` pixels from the centre of its frame.
constexpr PostureRecord BackProject(Vec2 offset, double depth) {
  const auto across = [depth](double pixels) {
    return static_cast<float>(pixels * kPosturePitch * depth / kPostureFocalLength);
  };
  return {across(offset.x), across(offset.y), static_cast<float>(depth)};
}

using PostureGrid = Plane<PostureRecord>;

/// Back-projects every pixel of the side's layout onto the surface of its hand model. Stored templates depend
/// on the result: any change to the model shifts what a corrected image shows.
PostureGrid BuildPostureGrid(int side);

}  // namespace kel
