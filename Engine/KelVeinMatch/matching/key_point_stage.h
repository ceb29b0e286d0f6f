// The second stage of two-stage matching, for palms that no rigid transform fits closely.
#pragma once

#include <span>

#include "base/outcome.h"
#include "matching/match_params.h"
#include "matching/match_record.h"
#include "matching/match_result.h"

namespace kel {

/// A warp with its score. The transform is the warp's affine part, normalised.
struct WarpHypothesis : PoseHypothesis {
  WarpPair warp;
};

/// Tries the candidate warps of a pair, among them its normalised `rigidTransforms`, and scores the best.
/// Gives nothing when none passes the cuts.
Outcome<WarpHypothesis> RunKeyPointStage(const MatchRecord& first, const MatchRecord& second,
                                         const std::array<MatchTransform, 2>& rigidTransforms,
                                         const MatchParams& params, ErrorRecord& error);

}  // namespace kel
