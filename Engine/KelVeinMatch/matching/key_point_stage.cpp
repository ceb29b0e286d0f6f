/*
 * Picks the best of several candidate warps for a pair. Each candidate is measured with the second
 * record's points on the first, the better ones also the other way round, and the single one left
 * gets the final score if scoring is on. The hypothesis number leads back to the candidate after
 * sorting and cutting.
 */
#include "matching/key_point_stage.h"

#include <algorithm>

#include "matching/final_score.h"
#include "matching/hypothesis_list.h"
#include "matching/pair_distance.h"
#include "matching/warp_candidates.h"

namespace kel {
namespace {

constexpr SourceFile kFile{162};

/// Half of the candidates, but no more than this, are measured in the other direction too.
constexpr size_t kMaxInverted = 3;

/// One hypothesis per candidate, numbered like it.
HypothesisList ScoreCandidateWarps(const MatchRecord& first, const MatchRecord& second,
                                   const WarpCandidates& candidates, int stride) {
  WarpedPairMeter meter(second, first, stride);
  HypothesisList list;
  for (const RadialWarp& warp : candidates) {
    // Every candidate is appended, whatever its distance, since a skipped one would shift the
    // numbers of those after it.
    const PairDistance fit = meter.CalcWarpedPairDistance(warp);
    AppendHypothesis(list, {}, warp.Affine(), fit.distance, fit.window);
  }
  return list;
}

void AddInverseWarpDistances(const MatchRecord& first, const MatchRecord& second,
                             const WarpCandidates& candidates, HypothesisList& list) {
  WarpedPairMeter meter(first, second, 1);
  for (PoseHypothesis& hypothesis : list) {
    const PairDistance fit =
        meter.CalcWarpedPairDistance(FitInverseWarp(candidates[hypothesis.hypothesisIndex]));
    hypothesis.distance += fit.distance;
    hypothesis.windowCells.first = fit.window;
  }
}

}  // namespace

Outcome<WarpHypothesis> RunKeyPointStage(const MatchRecord& first, const MatchRecord& second,
                                         const std::array<MatchTransform, 2>& rigidTransforms,
                                         const MatchParams& params, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  std::array<AffineTransform, 2> seeds{};
  std::ranges::transform(rigidTransforms, seeds.begin(), [&](const MatchTransform& transform) {
    return AffinePart(TransformToPixel(second.size, first.size, transform));
  });
  const auto candidates = BuildCandidateWarps(second, first, seeds, error);
  if (!candidates) return kFailed;

  HypothesisList list = ScoreCandidateWarps(first, second, *candidates, params.pointStride);
  // 5 candidates leave 2 and 8 leave 3. The lower bound of 1 matters because a `keep` of 0 would
  // keep them all.
  CutHypotheses(list, std::clamp<size_t>(list.size() / 2, 1, kMaxInverted), params.hypothesisCutFirst);
  AddInverseWarpDistances(first, second, *candidates, list);
  CutHypotheses(list, 1, params.initialDistance);
  // Compares the sum of both directions, before any final score replaces it. A distance equal to
  // the limit is rejected.
  if (list.empty() || list[0].distance >= params.warpScore.acceptLimit) return kNothing;

  const RadialWarp& forward = (*candidates)[list[0].hypothesisIndex];
  WarpHypothesis best = {list[0], {forward, FitInverseWarp(forward)}};
  if (params.scoreHypotheses && !CalcWarpedMatchScore(first, second, best.warp, best, params, error)) {
    return Fail(kFile, ErrorCode::kStepFailed, error);
  }
  // Up to here the transform is the warp's affine part in pixels; callers get it normalised.
  best.transform = TransformToNormalised(second.size, first.size, best.transform);
  return best;
}

}  // namespace kel
