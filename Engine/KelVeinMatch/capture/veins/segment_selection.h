// Which of the traced segments go into the template.
#pragma once

#include <optional>

#include "base/plane.h"
#include "capture/veins/extract_params.h"
#include "capture/veins/line_field.h"
#include "capture/veins/skeleton_tracing.h"
#include "imaging/segment_list.h"

namespace kel {

/// The peak of 256 (|c| + |s|) along a segment. Empty when the segment is too short for its ends, leaves the
/// field, or runs across the field's orientation rather than along it.
std::optional<int> ScoreSegment(const Segment& segment, LineFieldView field, ImageView pointClass,
                                const SegmentSelectionParams& params);

/// The segments that score, strongest first, with their strength relative to the best (255) in `val`. Empty
/// when there are too few of them, which is no failure.
std::optional<SegmentList> SelectVeinSegments(const Skeleton& skeleton, LineFieldView field,
                                              const SegmentSelectionParams& params);

}  // namespace kel
