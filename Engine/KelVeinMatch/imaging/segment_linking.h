// Repairs traced lines, which come as many short chains whose ends nearly touch.
#pragma once

#include <cstddef>
#include <optional>

#include "base/error_record.h"
#include "imaging/segment_list.h"

namespace kel {

/// An end of a segment. The only point of a one-point segment counts as its last.
enum class SegmentEnd { kFirst, kLast };

enum class LinkResult { kLinked, kNothingLeft };

/// Closes gaps of up to `tolerance` pixels between the ends of dense chains, drops loose chains of up to
/// that many points, and merges the pairs that then meet end to end. A tolerance of 0 or 1 changes
/// nothing; a negative one is code 2. After a failure the list may be partly linked.
std::optional<LinkResult> LinkSegmentEnds(int tolerance, SegmentList& list, ErrorRecord& error);

/// Continues a segment from one end along a digital straight line to `target`. Code 2 for an empty
/// segment, 259 beyond 65535 points.
Status ExtendSegmentToPoint(SegmentEnd end, Point target, Segment& segment, ErrorRecord& error);

/// Appends a segment of value 0 that is the digital straight line between two points.
Status AddLineSegment(Point from, Point to, SegmentList& list, ErrorRecord& error);

/// Continues `segment` at `end` with the points of `other`, starting from `otherEnd` and leaving out the
/// first `skip` of them. Code 2 for an empty segment, 259 beyond 65535 points.
Status JoinSegmentPoints(Segment& segment, SegmentEnd end, const Segment& other, SegmentEnd otherEnd,
                         size_t skip, ErrorRecord& error);

}  // namespace kel
