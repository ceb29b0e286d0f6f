// The kinds of sensor. The engine knows a sensor's kind as its matching mode.
#pragma once

#include <cstdint>

namespace kel {

/// Sensors from this kind on have light beams.
inline constexpr uint32_t kFirstBeamSensorKind = 3;

/// The last kind whose captures the engine can rate for their quantity of features.
inline constexpr uint32_t kLastBeamSensorKind = 10;

}  // namespace kel
