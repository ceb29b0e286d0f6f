#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "base/error_record.h"
#include "base/plane.h"

namespace kel {

/// The three bytes of a colour pixel.
using ColourPixel = std::array<uint8_t, 3>;

/// A debugging picture: on black, the outline in (0, 0, 255) and the vein lines in white. Code 259 for data
/// that is no template or has no image.
std::optional<Plane<ColourPixel>> DrawTemplateRGB(ByteView stream, ErrorRecord& error);

}  // namespace kel
