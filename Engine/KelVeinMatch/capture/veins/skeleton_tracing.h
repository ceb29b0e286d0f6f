// From a thinned line image to one segment per piece between end points and branch points.
#pragma once

#include <cstdint>
#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "imaging/segment_list.h"

namespace kel {

/// The classes of skeleton pixels. A higher one is a branch point; 0 is off the skeleton or isolated.
inline constexpr uint8_t kEndPoint = 1;
inline constexpr uint8_t kLinePoint = 2;

/// Per nonzero pixel, its class: the number of separate runs among its eight neighbours.
Image CalcCrossingNumbers(ImageView skeleton);

struct Skeleton {
  SegmentList segments;  ///< Dense chains. A closed loop ends on its first point again.
  Image pointClass;      ///< From `CalcCrossingNumbers`.
};

/// Traces the nonzero pixels. Both sides must be above 2; a line beyond coordinate 255 gives code 259.
std::optional<Skeleton> TraceSkeletonSegments(ImageView thinned, ErrorRecord& error);

}  // namespace kel
