#pragma once

#include "geometry/pose/hand_pose_context.h"
#include "geometry/pose/silhouette/gap_classification.h"
#include "geometry/pose/silhouette/hand_silhouette.h"
#include "geometry/pose/silhouette/outline_profiles.h"
#include "geometry/pose/silhouette/palm_edge_lines.h"

namespace kel {

/// All that is known of a hand before its finger valleys and landmarks are sought. It owns nothing.
struct TracedHand {
  const HandSilhouette& silhouette;
  const ClassifiedGaps& gaps;
  const HandOutline& outline;
  const PalmEdgeLines& lines;
  const PoseBeamRays& beams;

  /// How far a point lies beyond the main gap's bottom, along the axis towards the fingers.
  double HeightAboveMainGap(Vec2 point) const {
    return DotN(lines.axis.direction, point - gaps.main.Bottom());
  }
};

/// The distance in millimetres to which the searches for dark lines are scaled: that of the first two spots.
constexpr double SearchDepth(const PoseBeamRays& beams) { return (beams[0].spot.z + beams[1].spot.z) / 2; }

}  // namespace kel
