#include "engine/match_engine.h"

namespace kel {

std::optional<CaptureVerdict> MatchEngine::RunHandPoseStage(Purpose /*purpose*/, ErrorRecord& error) {
  context_->handPose.reset();
  if (hostFlags_ != 0) {
    if ((hostFlags_ & (kZelHostPose | kZelHostPoseWithBox)) != 0) context_->handPose = handPose_;
    return CaptureVerdict::kAccepted;
  }
  return Fail(kFacadeFile, ErrorCode::kNotPossible, error);  // There is no pose estimator yet.
}

}  // namespace kel
