// A second look at a fit that leaves the ball of the thumb or the palm's far edge beside the hand, which
// happens when the wrist was sought at the wrong height.
#pragma once

#include "geometry/pose/hand_pose_context.h"
#include "geometry/pose/landmark_pairing.h"

namespace kel {

enum class EdgeRemedy {
  kNone,         ///< The fit stands.
  kRefit,        ///< Fit again: the lower landmarks have more candidates.
  kRefitAnchors  ///< Fit again with the model's anchors in place of its wrist landmarks.
};

/// Judges a fit against the hand mask and the outline, and prepares `candidates` and `rules` for the next.
EdgeRemedy RefineFingerLandmarks(const HandPoseContext& context, const FittedHand& hand,
                                 LandmarkCandidates& candidates, PairingRules& rules);

}  // namespace kel
