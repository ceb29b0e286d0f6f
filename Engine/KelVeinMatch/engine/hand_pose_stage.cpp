/*
 * Decides whether a capture has a usable hand pose and puts that pose into the capture context.
 * RunHandPoseStage takes what the host supplied, or else estimates from the engine's image and
 * checks the posture; where the estimate is refused, the mode decides whether the capture goes on
 * without a pose. EstimateHostPose does the estimate ahead of a capture and records it in the host
 * flags, so that the stage takes it up instead of estimating again. Both share handPose_ and the
 * flags, and the stage needs an existing capture context.
 */
#include "engine/match_engine.h"
#include "geometry/pose/pose_estimator.h"
#include "geometry/pose/posture_check.h"

namespace kel {
namespace {

/// Keeps the host flags nonzero, and so the stage from estimating again, when the host has supplied no more.
constexpr uint32_t kHostPrepared = 1;

// An absent hand stops the capture only in kRequired, while the two outline refusals pass in
// kAllowRefusedOutline and kOptional. Every other refusal passes in kOptional alone.
bool GoesOnWithoutPose(PoseVerdict verdict, HandPoseMode mode) {
  switch (verdict) {
    case PoseVerdict::kNoHand:
      return mode != HandPoseMode::kRequired;
    case PoseVerdict::kNoThumbGap:
    case PoseVerdict::kInclinedAndHigh:
      return mode == HandPoseMode::kAllowRefusedOutline || mode == HandPoseMode::kOptional;
    default:
      return mode == HandPoseMode::kOptional;
  }
}

/// What becomes of a capture for which there is no usable pose.
CaptureVerdict RateWithoutPose(PoseVerdict verdict, HandPoseMode mode) {
  if (GoesOnWithoutPose(verdict, mode)) return CaptureVerdict::kAccepted;
  // Verdicts from kOffLeft on are passed on by number, so both enumerations must agree there;
  // lower ones become kNoPalm.
  return verdict >= PoseVerdict::kOffLeft ? static_cast<CaptureVerdict>(verdict) : CaptureVerdict::kNoPalm;
}

PostureCode CheckPosture(const HandPoseResult& pose, bool enrolling) {
  const PostureLimits limits = enrolling ? kEnrolmentPostureLimits : PostureLimits{};
  return CheckHandPosture(pose, limits).code;
}

}  // namespace

std::optional<CaptureVerdict> MatchEngine::RunHandPoseStage(Purpose purpose, ErrorRecord& error) {
  // Drops the pose of an earlier capture, so that each return without AttachHandPose leaves the
  // context without one.
  context_->handPose.reset();
  if (hostFlags_ != 0) {
    if ((hostFlags_ & (kZelHostPose | kZelHostPoseWithBox)) != 0) AttachHandPose();
    return CaptureVerdict::kAccepted;
  }

  const auto verdict = EstimatePose(image_, handPoseOptionA_, handPoseOptionB_, error);
  if (!verdict) return kFailed;
  if (*verdict != PoseVerdict::kAccepted) return RateWithoutPose(*verdict, handPoseMode_);
  // This class never gets its pose attached: kOptional lets the capture go on without it, and the
  // other modes refuse it.
  if (handPose_.handClass == static_cast<int32_t>(HandClass::kLongCrease)) {
    return handPoseMode_ == HandPoseMode::kOptional ? CaptureVerdict::kAccepted : CaptureVerdict::kNoPalm;
  }

  if (CheckPosture(handPose_, purpose == Purpose::kEnrolment) != PostureCode::kAcceptable)
    return CaptureVerdict::kNoPalm;
  AttachHandPose();
  return CaptureVerdict::kAccepted;
}

std::optional<PoseVerdict> MatchEngine::EstimatePose(ImageView image, uint32_t optionA, uint32_t optionB,
                                                     ErrorRecord& error) {
  const PoseEstimateOptions options{
      .minDarkCount = optionA, .borderWidth = static_cast<int32_t>(optionB), .sensorKind = matchingMode_};
  const DistanceResult* measured = GetDistanceRecords().distance;
  const auto verdict =
      EstimateHandPose(image, captureParams_.sensorGeometry,
                       measured != nullptr ? measured->distances : std::nullopt, options, handPose_, error);
  // An empty verdict compares unequal, so a failed estimate does not set the flag.
  if (verdict == PoseVerdict::kAccepted) handPoseEstimated_ = true;
  return verdict;
}

/// An estimate has no hand box, so the correction that needs one goes without the pose.
void MatchEngine::AttachHandPose() {
  if (handPoseEstimated_ && captureParams_.correctionMode == CorrectionMode::kHandBox) return;
  context_->handPose = handPose_;
}

std::optional<HostPoseOutcome> MatchEngine::EstimateHostPose(ImageView image,
                                                             const HostPoseRequest& request) {
  return reporter_.RunUnreported([&](ErrorRecord& error) -> std::optional<HostPoseOutcome> {
    // An image of another size is not refused here: it skips the preparation and is estimated as
    // it came.
    const bool prepare = request.prepare && image.GetSize() == imageSize_;
    if (prepare) {
      const auto light = PrepareCaptureImages({.image = image});
      if (!light) return kFailed;
      if (*light != CaptureVerdict::kAccepted) return HostPoseOutcome{.result = static_cast<int>(*light)};
    }
    // Replaces the earlier flags. The pose bit follows only after an accepted estimate, so a
    // refused one leaves the stage no pose to attach.
    hostFlags_ = prepare ? kHostPrepared | kZelHostImage : kHostPrepared;
    if (!request.estimate) return HostPoseOutcome{};

    const auto verdict =
        EstimatePose(prepare ? ImageView(image_) : image, request.optionA, request.optionB, error);
    if (!verdict) return kFailed;
    if (*verdict != PoseVerdict::kAccepted) return HostPoseOutcome{.result = static_cast<int>(*verdict)};
    hostFlags_ |= kZelHostPose;
    return HostPoseOutcome{.pose = handPose_};
  });
}

}  // namespace kel
