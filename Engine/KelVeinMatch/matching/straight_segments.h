// A coarse description of a record's lines, from which rotation and scale are first estimated.
#pragma once

#include <span>

#include "imaging/segment_list.h"

namespace kel {

/// A chord between two points of a vein line.
struct StraightSegment {
  int length = 0;  ///< In pixels, truncated.
  int angle = 0;   ///< In whole degrees, 0 to 179, with y growing downwards.
  Point start;
  Point end;
  Point mid;
};

/// The straight segments of all lines of a record.
using LineSegmentTable = EngineVector<StraightSegment>;

/// How far apart the mid points of a record's straight segments lie; zero for fewer than three segments.
struct SegmentSpread {
  double mean = 0;      ///< Of the distances between all pairs, in pixels.
  double variance = 0;  ///< The sample variance of those distances.
};

/// Splits each line, where it strays a pixel or more from its chord, into at most 32 straight segments.
LineSegmentTable ApproximateLineSegments(const SegmentList& veinLines);

SegmentSpread CalcSegmentSpread(std::span<const StraightSegment> segments);

}  // namespace kel
