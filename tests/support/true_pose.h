#pragma once

#include "base/numeric.h"
#include "geometry/pose/hand_model.h"
#include "geometry/pose/hand_pose.h"
#include "geometry/pose/rotation.h"
#include "palm_renderer/pose.h"

namespace kel::test {

/// The depth of the middle of the model's palm.
inline double ModelPalmDepth(int side) { return side == 0 ? 50.74 : 46.10; }

/// The record that lays the model's palm onto a rendered one, as a host that knew the truth would supply it.
inline HandPoseResult TruePose(int side, const palm::Pose& pose) {
  const Matrix3 rotation =
      EulerToRotationMatrix({ToRadians(pose.tiltX), ToRadians(pose.tiltY), ToRadians(pose.roll)});
  const Vec3 centre = SetupHandModel(side).Centre();
  const Vec3 shift = MatVec3(rotation, centre - Vec3{0, 0, ModelPalmDepth(side)}) +
                     Vec3{pose.x, pose.y, pose.distance} - centre;
  HandPoseResult result{};
  result.position[0] = shift.x;
  result.position[1] = shift.y;
  result.position[2] = shift.z;
  result.angles[0] = pose.tiltX;
  result.angles[1] = pose.tiltY / 1.2;  // The correction applies a fifth more.
  result.angles[2] = pose.roll;
  result.scale = 1;
  result.side = side;
  return result;
}

}  // namespace kel::test
