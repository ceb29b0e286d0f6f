// The renderer's sensor as the geometry code takes it.
#pragma once

#include "geometry/beams/distance_result.h"
#include "geometry/camera/sensor_geometry.h"
#include "imaging/threshold.h"
#include "support/rendered.h"

namespace kel::test {

/// The geometry that a host would load for this camera and these beams.
inline SensorGeometry GeometryOf(const palm::Camera& camera = palm::kWideAngleCamera,
                                 const palm::Beams& beams = palm::MakeBeams()) {
  ErrorRecord error;
  return {LoadCameraModel(camera.Calibration(), error).value(),
          LoadBeamTable(palm::Calibration(beams), error).value()};
}

/// The distance record that a capture starts with.
inline DistanceResult DefaultDistanceResult(const SensorGeometry& geometry) {
  ErrorRecord error;
  DistanceResult result;
  static_cast<void>(SetDefaultPalmSurface(geometry, result, error));
  return result;
}

/// A distance image, binarised at the engine's default threshold.
inline Image SpotImageOf(const palm::Image& distanceImage) {
  return ThresholdImage(ViewOf(distanceImage), 80);
}

}  // namespace kel::test
