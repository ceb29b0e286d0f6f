// Tests a hand pose against limits and names the single worst deviation, so that the user can be guided.
#pragma once

#include "geometry/pose/hand_pose.h"

namespace kel {

/// Bounds in millimetres or degrees. The two kinds differ in the order in which they are written down.
struct MinMax {
  int min = 0;
  int max = 0;
};
struct MaxMin {
  int max = 0;
  int min = 0;
};

/// The nominal limits, which the check adjusts. The defaults are those of a capture for verification.
struct PostureLimits {
  MinMax x{-20, 20};
  MinMax y{-15, 15};
  MinMax distance{-15, 20};  ///< Of the mean beam distance from its ideal value.
  MinMax angleX{-15, 15};
  MaxMin angleY{15, -15};
  MaxMin angleZ{15, -15};
};

/// An enrolment asks for a better distance.
inline constexpr PostureLimits kEnrolmentPostureLimits{.distance = {-10, 10}};

enum class PostureCode {
  kAcceptable = 0,
  kIncomplete = 3,  ///< Fewer than four beam distances, or an undecided side.
  kTooFarLeft = 6,
  kTooFarRight = 7,
  kTooFarUp = 8,
  kTooFarDown = 9,
  kTooNear = 10,
  kTooDistant = 11,
  kAngleXAbove = 12,
  kAngleXBelow = 13,
  kAngleYBelowOnSide1 = 14,
  kAngleYAboveOnSide1 = 15,
  kAngleYAboveOnSide0 = 16,
  kAngleYBelowOnSide0 = 17,
  kAngleZBelow = 18,
  kAngleZAbove = 19,
  kForbiddenClass = 20,
  kSlightlyTooDistant = 23,  ///< By at most 3 mm.
};

enum class DeviationKind { kNotTested = -1, kNone = 0, kPosition = 1, kAngle = 2, kHandClass = 3 };

enum class PostureAxis { kNone = -1, kX = 0, kY = 1, kZ = 2, kDistance = 3 };

/// The verdict on a pose. Of position and angle, only the one that `kind` names has a value and an axis.
struct PostureGuidance {
  PostureCode code = PostureCode::kIncomplete;
  DeviationKind kind = DeviationKind::kNotTested;
  double position = 0;  ///< Millimetres.
  PostureAxis positionAxis = PostureAxis::kNone;
  double angle = 0;  ///< Degrees.
  PostureAxis angleAxis = PostureAxis::kNone;
  bool forbiddenClass = false;
};

/// Millimetres and degrees of excess count alike, and an angle wins a tie.
PostureGuidance CheckHandPosture(const HandPoseResult& pose, const PostureLimits& limits);

}  // namespace kel
