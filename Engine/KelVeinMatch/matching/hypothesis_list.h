// Lists of candidate poses, and the cuts that shorten them before the expensive steps.
#pragma once

#include "matching/match_result.h"
#include "platform/allocators.h"

namespace kel {

using HypothesisList = EngineVector<PoseHypothesis>;

/// As the number of hypotheses to keep, it keeps them all.
inline constexpr size_t kKeepAll = 0;

/// Appends a hypothesis that has been measured with the second record's points, and numbers it.
void AppendHypothesis(HypothesisList& list, const Pose& pose, const AffineTransform& transform,
                      double distance, GridCell secondWindow);

/// Sorts by distance, then by number, and keeps at most `keep` entries whose distance does not exceed
/// `limit`. A negative limit does not apply.
void CutHypotheses(HypothesisList& list, size_t keep, double limit);

/// The entries of both lists in the same order; those of `first` win a complete tie.
HypothesisList MergeHypotheses(const HypothesisList& first, const HypothesisList& second);

/// Keeps, in order, at most `keep` entries whose six affine coefficients lie `minApart` or further from those
/// of every entry kept before.
void ThinHypotheses(HypothesisList& list, size_t keep, double minApart);

/// The first entry with the smallest distance; empty for an empty list.
std::optional<PoseHypothesis> TakeBestHypothesis(const HypothesisList& list);

/// The better of the two lists' first entries, that of `second` on a tie; empty when both lists are.
std::optional<PoseHypothesis> ChooseBetterFirst(const HypothesisList& first, const HypothesisList& second);

}  // namespace kel
