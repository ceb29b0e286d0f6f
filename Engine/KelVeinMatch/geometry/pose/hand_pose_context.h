// What the silhouette stages of a pose estimate hand to the fit, and how the fit's answer becomes a record.
#pragma once

#include <array>

#include "base/plane.h"
#include "base/small_matrix.h"
#include "geometry/camera/lens.h"
#include "geometry/camera/sensor_geometry.h"
#include "geometry/pose/hand_pose.h"
#include "geometry/pose/landmarks.h"
#include "geometry/pose/pose_parameters.h"

namespace kel {

/// The reduced image on which a pose is estimated, and the camera pixels that one of its pixels spans.
inline constexpr Size kPoseImageSize{160, 120};
inline constexpr int kPoseImageScale = 4;

/// A light beam and the point where it met the hand, in millimetres in the camera frame.
struct PoseBeamRay {
  Vec3 direction;
  Vec3 spot;
  Vec3 origin;
};

using PoseBeamRays = std::array<PoseBeamRay, kBeamCount>;

/// How far the fingers are spread, for each valley slot from the index finger on.
struct ValleySummary {
  std::array<double, kZelFingerValleyCount> widths{};  ///< Relative to the palm's width.
  double widthSum = 0;
  std::array<int, kZelFingerValleyCount> flags{};
  bool narrowGaps = false;
};

/// What one capture shows of a hand. It lives for one estimate.
struct HandPoseContext {
  CameraModel camera;
  RadiusLimits limits;  ///< Of the camera's lens.
  PoseBeamRays beams;
  int side = -1;       ///< 0 with the thumb on the left, 1 on the right, −1 undecided.
  ImageView handMask;  ///< Of `kPoseImageSize`; not owned.

  /// Two outline profiles as (column, row) of the reduced image, from the top down. Points whose column lies
  /// outside the image count as absent.
  EngineVector<Vec2> gapInnerEdge;
  EngineVector<Vec2> farEdge;

  LandmarkCandidates landmarks;  ///< Ideal points in reduced pixels.
  ValleySummary valleys;
};

/// The hand model as the fit left it.
struct FittedHand {
  PoseParameters pose = kIdentityPose;
  double residual = 0;                         ///< The fit's final cost.
  std::array<Vec2, kLandmarkCount> landmarks;  ///< The model's, as ideal points in reduced pixels.
};

/// Writes all of `result` but its class value, its reserved bytes and its hand box. Writes nothing while the
/// hand's side is undecided.
void WriteHandPoseResult(const HandPoseContext& context, const FittedHand& hand, HandPoseResult& result);

}  // namespace kel
