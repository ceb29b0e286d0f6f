// The pose of a hand from one capture and its four beam distances.
//
// The capture is reduced to 160 × 120. There the hand's silhouette gives the thumb gap, the finger valleys
// and candidates for the other landmarks, and the hand model is fitted to these and to the beam spots.
#pragma once

#include <cstdint>
#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "geometry/beams/triangulation.h"
#include "geometry/camera/sensor_geometry.h"
#include "geometry/pose/hand_pose.h"
#include "geometry/pose/pose_verdict.h"

namespace kel {

struct PoseEstimateOptions {
  uint32_t minDarkCount = 0;  ///< Nonzero reduces the capture by `DarkBlockMeans`.
  int borderWidth = 0;        ///< Capture pixels to ignore on the left and on the right.
  uint32_t sensorKind = 0;
};

/// Estimates the pose in a capture whose sides are multiples of 160 and 120. An accepted estimate writes all
/// of `result` but the hand box, any other at most the class value. Fails, without a record of its own, when
/// there is no geometry or a beam points backwards.
std::optional<PoseVerdict> EstimateHandPose(ImageView capture, const std::optional<SensorGeometry>& geometry,
                                            const std::optional<BeamDistances>& distances,
                                            const PoseEstimateOptions& options, HandPoseResult& result,
                                            ErrorRecord& error);

}  // namespace kel
