#pragma once

#include <cstdint>
#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "imaging/segment_list.h"

namespace kel {

/// The `val` of a run along the real border of the hand, and of one along the edge of the captured image.
inline constexpr uint8_t kHandBorderRun = 0;
inline constexpr uint8_t kImageEdgeRun = 1;

/// Cuts the longest outline into runs on and off the edge mask. An outline that makes a single run is
/// returned as it is, and `outlines` is then reduced to it. Code 259 when there is no outline point.
std::optional<SegmentList> SplitOutlineByEdge(SegmentList& outlines, ImageView edgeMask, ErrorRecord& error);

}  // namespace kel
