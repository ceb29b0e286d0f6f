/*
 * Checks the input, shrinks the capture and runs the stages of a pose estimate in a fixed order,
 * each of which can end it early. `EstimateHandPose` validates and builds the beam rays;
 * `EstimateOnReducedImage` then segments the hand, classifies its gaps, describes the silhouette
 * and fits the model. The later stages share a `HandPoseContext`, which `DescribeHand` must have
 * filled before the fit. A verdict is an ordinary end, while `kFailed` means that none could be
 * reached.
 */
#include "geometry/pose/pose_estimator.h"

#include "base/outcome.h"
#include "geometry/grid_images.h"
#include "geometry/pose/hand_fit.h"
#include "geometry/pose/silhouette/finger_valleys.h"
#include "geometry/pose/silhouette/inclination.h"
#include "geometry/pose/silhouette/landmark_candidates.h"
#include "geometry/pose/silhouette/narrow_structures.h"

namespace kel {
namespace {

constexpr int kNarrowStructureLength = 4;

bool NeedsNarrowStructureFilter(uint32_t sensorKind) { return sensorKind == 7 || sensorKind == 9; }

/// Nothing when a beam has not been measured.
Outcome<PoseBeamRays> MakeBeamRays(const BeamTable& beams, const std::optional<BeamDistances>& distances) {
  if (!distances) return kNothing;
  PoseBeamRays rays;
  for (int i = 0; i < kBeamCount; ++i) {
    // The first beam with a problem decides. If beam 0 is measured but points backwards and beam 1
    // is unmeasured, the result is a failure, not a missing measurement. The negated comparison
    // below also turns away a direction that is not a number.
    if (!(*distances)[i].Measured()) return kNothing;
    if (!(beams[i].direction.z > 0)) return kFailed;
    rays[i] = {.direction = beams[i].direction,
               .spot = BeamPointAtDepth(beams[i], (*distances)[i].depth),
               .origin = beams[i].origin};
  }
  return rays;
}

std::optional<Image> ReduceCapture(ImageView capture, const PoseEstimateOptions& options, int border) {
  auto reduced = options.minDarkCount != 0 ? DarkBlockMeans(capture, kPoseImageSize, options.minDarkCount)
                                           : BlockMeans(capture, kPoseImageSize);
  if (!reduced) return std::nullopt;
  if (NeedsNarrowStructureFilter(options.sensorKind)) {
    reduced = FilterNarrowStructures(*reduced, kNarrowStructureLength);
  }
  // The margins come last, so that nothing the filter writes there survives.
  ClearSideMargins(*reduced, border);
  return reduced;
}

/// Fills in what the silhouette tells the fit. The context keeps a view of its mask.
PoseVerdict DescribeHand(const HandSilhouette& silhouette, const ClassifiedGaps& gaps,
                         HandPoseContext& context) {
  const auto outline = BuildOutlineProfiles(silhouette, gaps.main);
  const auto lines = outline ? FitPalmEdgeLines(*outline, gaps.upper) : std::nullopt;
  if (!outline || !lines) return PoseVerdict::kNoHand;
  const FingerValleys valleys = FindFingerValleys({silhouette, gaps, *outline, *lines, context.beams});
  const LandmarkCandidates candidates = FindLandmarkCandidates(*outline, gaps.main, valleys);

  context.side = outline->side;
  context.handMask = silhouette.mask;
  context.gapInnerEdge = outline->gapInner.Points();
  context.farEdge = outline->farEdge.Points();
  context.landmarks = UndistortCandidates(candidates, context.camera, context.limits);
  context.valleys = valleys.summary;
  return CheckHandInclination(silhouette.mask, candidates, gaps.handClass);
}

std::optional<PoseVerdict> EstimateOnReducedImage(ImageView image, int border, HandPoseContext context,
                                                  HandPoseResult& result, ErrorRecord& error) {
  // Set before any stage can return, so that a capture rejected by the segmentation still reports
  // the ordinary class. The classification below replaces it.
  result.handClass = static_cast<int32_t>(HandClass::kOrdinary);
  // The context will view this mask, so the silhouette must live until the result is written.
  HandSilhouette silhouette;
  const PoseVerdict segmented = SegmentReducedHand(image, border, silhouette);
  if (segmented != PoseVerdict::kAccepted) return segmented;

  const ClassifiedGaps gaps = ClassifyGaps(silhouette, SearchDepth(context.beams));
  result.handClass = static_cast<int32_t>(gaps.handClass);
  if (gaps.verdict != PoseVerdict::kAccepted) return gaps.verdict;

  const PoseVerdict described = DescribeHand(silhouette, gaps, context);
  if (described != PoseVerdict::kAccepted) return described;

  const auto hand = FitHandCandidates(context, error);
  if (hand.Failed()) return kFailed;
  if (!hand) return PoseVerdict::kNoHand;
  WriteHandPoseResult(context, *hand, result);
  return PoseVerdict::kAccepted;
}

}  // namespace

std::optional<PoseVerdict> EstimateHandPose(ImageView capture, const std::optional<SensorGeometry>& geometry,
                                            const std::optional<BeamDistances>& distances,
                                            const PoseEstimateOptions& options, HandPoseResult& result,
                                            ErrorRecord& error) {
  // Emptiness needs its own test: a width of 0 would pass the remainder test and then become a
  // zero divisor in the border calculation.
  if (capture.Empty() || capture.Width() % kPoseImageSize.width != 0 ||
      capture.Height() % kPoseImageSize.height != 0) {
    return PoseVerdict::kNoHand;
  }
  if (!geometry) return kFailed;
  const auto beams = MakeBeamRays(geometry->beams, distances);
  if (beams.Failed()) return kFailed;
  if (!beams) return PoseVerdict::kBeamNotMeasured;

  // Converts capture pixels to reduced ones, rounding down: a border of 10 in a capture 640 wide
  // gives 10 / (640 / 160) = 2, and a border of 3 gives 0.
  const int border = options.borderWidth / (capture.Width() / kPoseImageSize.width);
  const auto reduced = ReduceCapture(capture, options, border);
  if (!reduced) return PoseVerdict::kNoHand;

  const CameraModel& camera = geometry->camera;
  return EstimateOnReducedImage(
      *reduced, border,
      {.camera = camera, .limits = CalcUndistortLimits(camera.k1, camera.k2), .beams = *beams}, result,
      error);
}

}  // namespace kel
