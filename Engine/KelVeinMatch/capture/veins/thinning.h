#pragma once

#include <cstdint>

#include "base/error_record.h"
#include "base/plane.h"

namespace kel {

/// What a thinned image holds on its lines; hosts see it in the line image. The centre of a crossing, whose
/// four direct neighbours all stay, is never on a border and keeps its 1.
inline constexpr uint8_t kSkeletonPixel = 41;

/// Thins the pixels of value 1 in place to 8-connected lines one pixel wide, keeping components, holes and
/// line ends. The image's border is cleared first; both sides must be at least 2.
Status ThinLines(MutableImageView image, ErrorRecord& error);

}  // namespace kel
