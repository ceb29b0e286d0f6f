// First guesses at the rotation and scale between two records, from their straight segments.
#pragma once

#include <array>

#include "matching/straight_segments.h"

namespace kel {

/// Rotations of the source onto the target in whole degrees, the most promising first: 0, and the best of
/// every ten degrees from −20 to 20.
std::array<int, 5> FindRotationCandidates(const LineSegmentTable& source, const LineSegmentTable& target);

/// The same with the best of every four degrees.
std::array<int, 11> FindRotationCandidatesFine(const LineSegmentTable& source,
                                               const LineSegmentTable& target);

/// The scale of the source onto the target, which serves for every rotation candidate.
double EstimateScale(SegmentSpread source, SegmentSpread target);

}  // namespace kel
