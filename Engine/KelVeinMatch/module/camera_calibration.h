// The host's camera calibration, turned to the way the sensor is mounted.
#pragma once

#include <cstdint>

#include "zel_params.h"

namespace kel {

/// Whether both counts fit the arrays, and the beam values cover the at most four beams that they announce.
bool IsWellFormed(const CameraCalibration& calibration);

/// The calibration of the sensor after `orientation` quarter turns (1 to 3; any other value is none).
/// Needs a well-formed calibration.
CameraCalibration RotateCameraCalibration(const CameraCalibration& calibration, uint32_t orientation);

}  // namespace kel
