// Tells the gap beside the thumb from those between the fingers, and both from noise.
#pragma once

#include "geometry/pose/pose_verdict.h"
#include "geometry/pose/silhouette/hand_silhouette.h"

namespace kel {

/// Copies of a silhouette's gaps, lengthened by any crease that was followed.
struct ClassifiedGaps {
  PoseVerdict verdict = PoseVerdict::kNoHand;
  HandClass handClass = HandClass::kOrdinary;
  HandGap main;                 ///< The one that reaches deepest into the hand; only when accepted.
  EngineVector<HandGap> upper;  ///< The short ones that end in the upper part of the image.
};

/// `depth` is the hand's distance in millimetres.
ClassifiedGaps ClassifyGaps(const HandSilhouette& silhouette, double depth);

}  // namespace kel
