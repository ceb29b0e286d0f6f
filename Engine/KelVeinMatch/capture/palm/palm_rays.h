// Confines a map of smoothness to what can be seen from the palm centre, along one ray per border pixel.
// Rays start half a hand cell from the centre, which must lie inside the map.
#pragma once

#include "base/error_record.h"
#include "base/plane.h"
#include "platform/allocators.h"

namespace kel {

/// The profile's entry for a ray without any weight.
inline constexpr double kNoRadius = -1;

struct PalmRays {
  /// Along every ray, the smallest smoothness met so far.
  Image palmMap;
  /// How far each ray's weight reaches, clockwise on the screen from the bottom left corner.
  EngineVector<double> profile;
};

/// A ray's radius is √2 times the root mean square distance of its weight from the centre.
PalmRays CastPalmRays(ImageView smoothness, Size cell, PixelPosition centre);

/// Shortens the rays of the upper half that reach much farther than their neighbours: those run up a finger.
/// Code 259 for a map less than 16 wide.
Status TrimPalmRays(PalmRays& rays, Size cell, PixelPosition centre, ErrorRecord& error);

}  // namespace kel
