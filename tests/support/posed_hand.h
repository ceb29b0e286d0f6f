// Rendered hands as the pose estimator takes them.
#pragma once

#include "geometry/beams/triangulation.h"
#include "support/rendered_sensor.h"

namespace kel::test {

/// The true depths, as a flawless measurement would give them.
inline BeamDistances TrueDistances(const palm::Palm& hand, const palm::Pose& pose) {
  BeamDistances distances;
  const auto depths = palm::BeamDistances(hand, pose);
  for (int beam = 0; beam < kBeamCount; ++beam) {
    if (depths[beam]) distances[beam] = {.status = DepthStatus::kFromCentre, .depth = *depths[beam]};
  }
  return distances;
}

/// Paints the part of a box that lies in the image.
inline void PaintBox(MutableImageView image, const Box& box, uint8_t grey) {
  for (int y = box.y; y < box.y + box.height; ++y) {
    for (int x = box.x; x < box.x + box.width; ++x) {
      if (image.Contains(x, y)) image(x, y) = grey;
    }
  }
}

}  // namespace kel::test
