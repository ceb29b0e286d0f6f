/*
 * Adjusts the nominal limits to the hand's side, measures by how much each position and angle
 * value exceeds its bounds, and turns the largest excess into guidance. Every tested value becomes
 * a `Quantity`, which carries its bounds and both possible codes, so that `Worst` can compare
 * unlike values. `CheckHandPosture` picks between the worst position and the worst angle, and
 * looks at the hand class only when both are within their limits.
 */
#include "geometry/pose/posture_check.h"

#include <cstdlib>
#include <initializer_list>

#include "geometry/pose/pose_verdict.h"

namespace kel {
namespace {

constexpr double kBeamDistanceBias = 3.5;
constexpr double kIdealDistance = 50;
constexpr int kSlightDistanceExcess = 3;

constexpr int kLargeLimit = 11;
constexpr int kExtraRoomDownwards = 5;
constexpr int kExtraRoomForSideTilt = 3;

bool IsLarge(int limit) { return std::abs(limit) >= kLargeLimit; }

/// Wide angle limits are drawn in. The room about y is lopsided, and mirrored between the two hands.
PostureLimits AdjustLimits(const PostureLimits& given, int side) {
  // Whether a limit is large is judged by the given value, not by the one already changed here.
  // The default limits become -15 to 12 about x, -11 to 11 about z, and about y -14 to 17 for side
  // 0 or -17 to 14 for the other. A given y maximum of 9 becomes 12 on side 0 and is not drawn in
  // again.
  PostureLimits limits = given;
  limits.y.max += kExtraRoomDownwards;
  limits.angleX.max -= IsLarge(given.angleX.max) ? 3 : 1;
  if (!IsLarge(given.angleX.min)) limits.angleX.min -= 2;
  if (side == 0) {
    limits.angleY.max += kExtraRoomForSideTilt;
  } else {
    limits.angleY.min -= kExtraRoomForSideTilt;
  }
  if (IsLarge(given.angleY.max)) limits.angleY.max -= 1;
  if (IsLarge(given.angleY.min)) limits.angleY.min += 1;
  if (IsLarge(given.angleZ.max)) limits.angleZ.max -= 4;
  if (IsLarge(given.angleZ.min)) limits.angleZ.min += 4;
  return limits;
}

double MeanDistanceOffset(const HandPoseResult& pose) {
  double sum = 0;
  for (const double distance : pose.beamDistances) sum += distance - kBeamDistanceBias;
  // Distances that are all 53.5 give an offset of 0; larger ones give a positive offset, meaning
  // too far away.
  return sum / double{kZelBeamCount} - kIdealDistance;
}

/// One tested value, with the code for either way out of its bounds.
struct Quantity {
  PostureAxis axis = PostureAxis::kNone;
  double value = 0;
  MinMax bounds;
  PostureCode below = PostureCode::kIncomplete;
  PostureCode above = PostureCode::kIncomplete;

  // Only the bound on the value's own side of zero counts.
  double Excess() const { return value < 0 ? bounds.min - value : value - bounds.max; }
  // Meaningful only for a value out of its bounds, since one within them also yields `above`.
  PostureCode Code() const { return value < bounds.min ? below : above; }
};

/// The first with the largest excess; a quantity without an axis when all are within their bounds.
Quantity Worst(std::initializer_list<Quantity> quantities) {
  // The default quantity has value 0 and bounds 0, hence an excess of 0. A value on or within its
  // bound therefore cannot replace it, and the returned excess is never negative.
  Quantity worst;
  for (const Quantity& quantity : quantities) {
    if (quantity.Excess() > worst.Excess()) worst = quantity;
  }
  return worst;
}

Quantity WorstPosition(const HandPoseResult& pose, const PostureLimits& limits) {
  using enum PostureCode;
  const double distance = MeanDistanceOffset(pose);
  // With the default maximum of 20, an offset of 22 is slightly too distant, as is exactly 23, and
  // 24 is too distant.
  const bool isFarOut = distance > limits.distance.max + kSlightDistanceExcess;
  return Worst({{PostureAxis::kX, pose.position[0], limits.x, kTooFarLeft, kTooFarRight},
                {PostureAxis::kY, pose.position[1], limits.y, kTooFarUp, kTooFarDown},
                {PostureAxis::kDistance, distance, limits.distance, kTooNear,
                 isFarOut ? kTooDistant : kSlightlyTooDistant}});
}

Quantity WorstAngle(const HandPoseResult& pose, const PostureLimits& limits) {
  using enum PostureCode;
  // Copied by name because these limits store the maximum first, while a `Quantity` takes
  // `MinMax`.
  const MinMax aboutY{limits.angleY.min, limits.angleY.max};
  const MinMax aboutZ{limits.angleZ.min, limits.angleZ.max};
  const PostureCode belowY = pose.side == 0 ? kAngleYBelowOnSide0 : kAngleYBelowOnSide1;
  const PostureCode aboveY = pose.side == 0 ? kAngleYAboveOnSide0 : kAngleYAboveOnSide1;
  return Worst({{PostureAxis::kX, pose.angles[0], limits.angleX, kAngleXBelow, kAngleXAbove},
                {PostureAxis::kY, pose.angles[1], aboutY, belowY, aboveY},
                {PostureAxis::kZ, pose.angles[2], aboutZ, kAngleZBelow, kAngleZAbove}});
}

}  // namespace

PostureGuidance CheckHandPosture(const HandPoseResult& pose, const PostureLimits& limits) {
  if (pose.measuredBeamCount != kZelBeamCount || pose.side < 0) return {};
  const PostureLimits adjusted = AdjustLimits(limits, pose.side);
  const Quantity position = WorstPosition(pose, adjusted);
  const Quantity angle = WorstAngle(pose, adjusted);
  // The angle's excess is at least 0, so a position that wins here is certain to be out of its
  // bounds.
  if (position.Excess() > angle.Excess()) {
    return {.code = position.Code(),
            .kind = DeviationKind::kPosition,
            .position = position.value,
            .positionAxis = position.axis};
  }
  if (angle.Excess() > 0) {
    return {
        .code = angle.Code(), .kind = DeviationKind::kAngle, .angle = angle.value, .angleAxis = angle.axis};
  }
  if (pose.handClass == static_cast<int32_t>(HandClass::kLongCrease)) {
    return {.code = PostureCode::kForbiddenClass, .kind = DeviationKind::kHandClass, .forbiddenClass = true};
  }
  return {.code = PostureCode::kAcceptable, .kind = DeviationKind::kNone};
}

}  // namespace kel
