// The distance of an aligned pair, from which the verification score is made.
//
// Unlike the pair distance it lets each part of the image shift by a few pixels, measures both ways over a
// larger window, and weighs in the directions of the lines and how evenly they match.
#pragma once

#include <optional>

#include "matching/match_params.h"
#include "matching/match_record.h"
#include "matching/match_result.h"

namespace kel {

/// Scores the transform of `hypothesis` with the rigid score model: sets its distance, its two score windows
/// (searched around its distance windows) and its displacement field. Fails, recording and changing nothing,
/// for a transform without fixed forms or an impossible window span or displacement radius.
Status CalcFinalMatchScore(const MatchRecord& first, const MatchRecord& second, PoseHypothesis& hypothesis,
                           const MatchParams& params, ErrorRecord& error);

/// The same for a warp, with the warp score model. An impossible span or radius is code 2.
Status CalcWarpedMatchScore(const MatchRecord& first, const MatchRecord& second, const WarpPair& warp,
                            PoseHypothesis& hypothesis, const MatchParams& params, ErrorRecord& error);

}  // namespace kel
