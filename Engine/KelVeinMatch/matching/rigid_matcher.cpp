/*
 * Turns one pair of records into a pose with a distance, in a quick and a denser variant. Both
 * estimate rotations and scale from the line segments, let the coarse search choose among them,
 * and align the points once. The summed pair distance then decides whether the pose is abandoned,
 * scored as it is, or refined before scoring. The second record is the source and the first the
 * target throughout, so the argument order matters.
 */
#include "matching/rigid_matcher.h"

#include "matching/alignment.h"
#include "matching/final_score.h"
#include "matching/refinement.h"
#include "matching/rotation_candidates.h"

namespace kel {
namespace {

constexpr SourceFile kFile{159};

constexpr double kScaleStep = 0.05;

/// The denser matcher does not refine a pose whose two pair distances sum to less than this.
constexpr double kRefineFromDistance = 0.145;

/// The aligned pose, with the sum of both pair distances as its distance.
std::optional<PoseHypothesis> FindPose(CoarseSearch& search, std::span<const int> rotations,
                                       std::span<const double> scales, const MatchParams& params) {
  // The coarse transform only starts the alignment. The alignment brings the distance and window
  // of one direction, and the call after it measures the other direction under the aligned
  // transform.
  const AffineTransform coarse = search.SearchRotationCandidates(rotations, scales);
  const auto aligned = AlignPointSets(search.First(), search.Second(), coarse, params.pointStride);
  if (!aligned) return std::nullopt;
  const auto reverse = CalcPairDistance(search.First(), search.Second(), aligned->transform);
  if (!reverse) return std::nullopt;
  return PoseHypothesis{.transform = ToProjective(aligned->transform),
                        .distance = aligned->fit.distance + reverse->distance,
                        .windowCells = {.first = reverse->window, .second = aligned->fit.window}};
}

// Keeps the transform and windows, so the caller still gets the pose although it has no score.
PoseHypothesis Unscored(PoseHypothesis pose) {
  pose.distance = kUnscoredDistance;
  return pose;
}

std::optional<PoseHypothesis> ScorePose(const CoarseSearch& search, PoseHypothesis pose, bool refine,
                                        const MatchParams& params, ErrorRecord& error) {
  // Refinement must come first, because it replaces the transform that the score is computed from.
  // If it fails, scoring is skipped. The pose is a copy, so the caller's stays as it was.
  if ((refine && !RefineRegistration(search.First(), search.Second(), pose, params, error)) ||
      !CalcFinalMatchScore(search.First(), search.Second(), pose, params, error)) {
    return Fail(kFile, ErrorCode::kStepFailed, error);
  }
  pose.displacementField.reset();  // A rigid result is described by its transform alone.
  return pose;
}

}  // namespace

std::optional<PoseHypothesis> MatchRecordPair(CoarseSearch& search, const MatchParams& params,
                                              ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const auto rotations = FindRotationCandidates(search.Second().segments, search.First().segments);
  const double scale = EstimateScale(search.Second().spread, search.First().spread);
  const auto pose = FindPose(search, rotations, std::array{scale}, params);
  if (!pose) return Fail(kFile, ErrorCode::kStepFailed, error);
  // A distance equal to the gate does not pass. Without twoStage the gate is ignored and the pose
  // is refined whatever its distance.
  if (params.twoStage && pose->distance >= params.rigidScore.gate) return Unscored(*pose);
  return ScorePose(search, *pose, !params.twoStage, params, error);
}

std::optional<PoseHypothesis> MatchRecordPairAlt(CoarseSearch& search, const MatchParams& params,
                                                 ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const auto rotations = FindRotationCandidatesFine(search.Second().segments, search.First().segments);
  const double scale = EstimateScale(search.Second().spread, search.First().spread);
  // An estimate of 1.0 tries 1.0, 0.95 and 1.05.
  const auto pose =
      FindPose(search, rotations, std::array{scale, scale - kScaleStep, scale + kScaleStep}, params);
  if (!pose) return Fail(kFile, ErrorCode::kStepFailed, error);
  if (pose->distance >= params.rigidScore.gate) return Unscored(*pose);
  // A pose at 0.12 is scored directly, while one from 0.145 up to the gate is refined first.
  return ScorePose(search, *pose, pose->distance >= kRefineFromDistance, params, error);
}

}  // namespace kel
