// The rigid one-pair matchers: coarse search, one alignment step, then refinement and the final score.
#pragma once

#include <optional>

#include "matching/coarse_search.h"
#include "matching/match_params.h"
#include "matching/match_result.h"

namespace kel {

/// Matches the pair of `search` over five rotations at one scale. Under `twoStage` the pose is not refined,
/// and one that does not pass the gate is left at `kUnscoredDistance`. Code 4 when a step fails.
std::optional<PoseHypothesis> MatchRecordPair(CoarseSearch& search, const MatchParams& params,
                                              ErrorRecord& error);

/// Matches the pair over eleven rotations at three scales, reusing what `MatchRecordPair` left in `search`.
/// The gate always applies, and only a middling pose is refined.
std::optional<PoseHypothesis> MatchRecordPairAlt(CoarseSearch& search, const MatchParams& params,
                                                 ErrorRecord& error);

}  // namespace kel
