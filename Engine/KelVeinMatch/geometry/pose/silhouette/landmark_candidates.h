// Where on a hand's outline each landmark of the model may lie.
#pragma once

#include "geometry/camera/lens.h"
#include "geometry/pose/landmarks.h"
#include "geometry/pose/silhouette/finger_valleys.h"
#include "geometry/pose/silhouette/outline_profiles.h"

namespace kel {

/// The candidates in pixels of the reduced image. A landmark whose source is missing gets none.
LandmarkCandidates FindLandmarkCandidates(const HandOutline& outline, const HandGap& mainGap,
                                          const FingerValleys& valleys);

/// The candidates as ideal points in reduced pixels, without those on the image's sides, where the outline is
/// not the hand's, and those beyond the lens's limits.
LandmarkCandidates UndistortCandidates(const LandmarkCandidates& candidates, const CameraModel& camera,
                                       const RadiusLimits& limits);

}  // namespace kel
