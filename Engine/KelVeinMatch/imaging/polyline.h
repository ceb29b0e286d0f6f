// Between dense chains, which the library works on, and polylines, which templates store.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "imaging/segment_list.h"

namespace kel {

/// Keeps the vertices needed for every point to stay within `tolerance` pixels of a straight piece.
/// A tolerance of 0 or less keeps every point.
std::optional<Segment> SimplifySegment(const Segment& chain, double tolerance, ErrorRecord& error);

/// One polyline per chain, under the same header; code 2 unless the list is dense.
std::optional<SegmentList> SimplifySegmentList(const SegmentList& chains, double tolerance,
                                               ErrorRecord& error);

/// Appends the digital straight line from `from` (left out) to `to`; code 259 when the segment is full.
Status AppendLinePoints(Point from, Point to, Segment& segment, ErrorRecord& error);

/// Redraws a polyline as an 8-connected chain through its vertices.
std::optional<Segment> DensifySegment(const Segment& polyline, ErrorRecord& error);

/// One chain per polyline, under the same header; code 2 unless the list holds polylines.
std::optional<SegmentList> DensifySegmentList(const SegmentList& polylines, ErrorRecord& error);

}  // namespace kel
