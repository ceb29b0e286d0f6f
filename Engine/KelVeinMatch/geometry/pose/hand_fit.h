// Poses the hand model so that its landmarks fall on those of the image and its surface meets the beam spots.
#pragma once

#include "base/error_record.h"
#include "base/outcome.h"
#include "geometry/pose/hand_pose_context.h"

namespace kel {

/// Fits the model of the context's side, which must be decided. Nothing when it cannot be fitted.
Outcome<FittedHand> FitHandCandidates(const HandPoseContext& context, ErrorRecord& error);

}  // namespace kel
