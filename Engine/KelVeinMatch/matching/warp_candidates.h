// The warps worth trying for a pair: its rigid transforms, and fits to all and to some of its key points.
#pragma once

#include <optional>
#include <span>

#include "matching/correspondences.h"
#include "matching/match_record.h"
#include "matching/radial_warp.h"

namespace kel {

using WarpCandidates = EngineVector<RadialWarp>;

/// Fits a warp to the correspondences, and adds it when they are at least three and it is plausible. Returns
/// the warp (the identity when there is no fit), or nothing when a candidate has these control points
/// already.
std::optional<RadialWarp> FitAndAddWarpCandidate(const Correspondences& correspondences,
                                                 WarpCandidates& candidates);

/// Drops the correspondences whose source point the warp moves by more than `limit` pixels.
void DropDisplacedCorrespondences(const RadialWarp& warp, int limit, Correspondences& correspondences);

/// The plausible warps from the pixels of `source` onto those of `target`. `seeds` are the rigid transforms
/// found so far, in pixel form.
std::optional<WarpCandidates> BuildCandidateWarps(const MatchRecord& source, const MatchRecord& target,
                                                  std::span<const AffineTransform> seeds, ErrorRecord& error);

}  // namespace kel
