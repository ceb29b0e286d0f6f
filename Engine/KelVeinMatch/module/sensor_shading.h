// The built-in shading profiles of the sensor kinds.
#pragma once

#include <optional>

#include "capture/illumination/shading.h"
#include "module/module_record.h"

namespace kel {

struct SensorShading {
  ProfileGains columns;
  ProfileGains rows;
};

/// The profiles of the sensor as it is mounted; none when the engine's generic profile serves.
std::optional<SensorShading> ChooseSensorShading(const SensorState& sensor);

}  // namespace kel
