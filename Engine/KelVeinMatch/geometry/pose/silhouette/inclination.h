// Refuses a silhouette that is not that of an upright hand, before a model is fitted to it.
#pragma once

#include "base/plane.h"
#include "geometry/pose/landmarks.h"
#include "geometry/pose/pose_verdict.h"

namespace kel {

/// The angle in radians between the columns and the borders of a mask of `kPoseImageSize`; positive when the
/// fingers lean to the left.
double MeasureSilhouetteAngle(ImageView mask);

/// Accepts a hand that is turned by less than 45° and has its finger valleys level and well above the main
/// gap. The candidates are in pixels of the mask; a missing one is no reason to refuse.
PoseVerdict CheckHandInclination(ImageView mask, const LandmarkCandidates& candidates, HandClass handClass);

}  // namespace kel
