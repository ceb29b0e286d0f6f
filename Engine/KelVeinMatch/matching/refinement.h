// Gradient descent from an affine pose to the projective transform that fits a pair best.
#pragma once

#include "matching/match_params.h"
#include "matching/match_record.h"
#include "matching/match_result.h"

namespace kel {

/// Improves the transform of `hypothesis`, using the points of its two distance windows that match at the
/// start, and leaves the final cost as its distance. Fails, recording and changing nothing, when the
/// transform degenerates or fewer than nine points of either record match.
Status RefineRegistration(const MatchRecord& first, const MatchRecord& second, PoseHypothesis& hypothesis,
                          const MatchParams& params, ErrorRecord& error);

}  // namespace kel
