/*
 * Flattens a finished fit and the silhouette's measurements into the fixed record that hosts read.
 * Angles turn from radians into degrees on the way, while shifts, scale and landmarks go over in
 * the units of the fit.
 */
#include "geometry/pose/hand_pose_context.h"

#include <algorithm>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr double kNoDistance = -1;

void WriteBeamDistances(const PoseBeamRays& beams, HandPoseResult& result) {
  result.measuredBeamCount = 0;
  for (int beam = 0; beam < kBeamCount; ++beam) {
    // A depth of 0, a negative one and NaN all fail the test, so each is written as −1 and stays
    // out of the count.
    const double depth = beams[beam].spot.z;
    result.beamDistances[beam] = depth > 0 ? depth : kNoDistance;
    if (depth > 0) ++result.measuredBeamCount;
  }
}

}  // namespace

void WriteHandPoseResult(const HandPoseContext& context, const FittedHand& hand, HandPoseResult& result) {
  if (context.side < 0) return;
  // One loop serves both triples because the angles and the shifts each fill three consecutive
  // parameter slots.
  for (int axis = 0; axis < kAngleCount; ++axis) {
    result.angles[axis] = ToDegrees(hand.pose[kAngleX + axis]);
    result.position[axis] = hand.pose[kShiftX + axis];
  }
  result.scale = hand.pose[kModelScale];

  std::ranges::copy(context.valleys.widths, result.valleyWidths);
  result.valleyWidthSum = context.valleys.widthSum;
  std::ranges::copy(context.valleys.flags, result.valleyFlags);
  result.narrowGaps = context.valleys.narrowGaps ? 1 : 0;
  result.side = context.side;

  WriteBeamDistances(context.beams, result);
  std::ranges::transform(hand.landmarks, result.landmarks, [](Vec2 point) {
    return ZelLandmark{point.x, point.y};
  });
}

}  // namespace kel
