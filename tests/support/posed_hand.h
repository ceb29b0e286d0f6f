// Rendered hands as the pose estimator takes them.
#pragma once

#include "geometry/beams/triangulation.h"
#include "support/images.h"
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

}  // namespace kel::test
