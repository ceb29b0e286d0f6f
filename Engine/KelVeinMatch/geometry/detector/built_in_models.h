#pragma once

#include <cstdint>
#include <optional>

#include "base/bytes.h"

namespace kel {

/// One of the two stored `DetectorModel`s that the library carries: 0 for sensor kinds below 3, else 1.
/// Both are stand-ins, made from rendered hands by tools/make_detector_models.
std::optional<ByteView> GetDetectorModel(uint32_t index);

}  // namespace kel
