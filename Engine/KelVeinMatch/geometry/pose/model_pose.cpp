/*
 * Supplies the exact derivatives of a pose that maps a point to scale·R·(point − centre) + centre
 * + shift. The constructor builds the rotation's derivatives once, so that each point afterwards
 * costs at most one matrix product.
 */
#include "geometry/pose/model_pose.h"

#include "geometry/pose/rotation.h"

namespace kel {

ModelPose::ModelPose(const PoseParameters& parameters, Vec3 centre)
    : scale_(parameters[kModelScale]),
      centre_(centre),
      posedCentre_(centre + TranslationOf(parameters)),
      rotation_(EulerToRotationMatrix(AnglesOf(parameters))) {
  for (int k = 0; k < kAngleCount; ++k) {
    std::array<int, kAngleCount> once{};
    once[k] = 1;
    firstDerivatives_[k] = RotationDerivative(AnglesOf(parameters), once);
    // The order of differentiation does not matter, so only l ≥ k is filled: k = 0 with l = 2 asks
    // for {1, 0, 1}.
    for (int l = k; l < kAngleCount; ++l) {
      std::array<int, kAngleCount> twice = once;
      ++twice[l];
      secondDerivatives_[k][l] = RotationDerivative(AnglesOf(parameters), twice);
    }
  }
}

// A vector has no position, so the shifts leave it unchanged.
Vec3 ModelPose::VectorDerivative(Vec3 vector, int k) const {
  if (k < kAngleCount) return scale_ * MatVec3(firstDerivatives_[k], vector);
  return k == kModelScale ? MatVec3(rotation_, vector) : Vec3{};
}

Vec3 ModelPose::PointDerivative(Vec3 point, int k) const {
  constexpr std::array<Vec3, 3> kAxes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  return k >= kShiftX ? kAxes[k - kShiftX] : VectorDerivative(point - centre_, k);
}

// Needs k ≤ l, since the other half of the table stays unfilled. The pose is linear in scale and
// shift, so the remaining pairs give zero.
Vec3 ModelPose::PointDerivative(Vec3 point, int k, int l) const {
  if (l < kAngleCount) return scale_ * MatVec3(secondDerivatives_[k][l], point - centre_);
  if (k < kAngleCount && l == kModelScale) return MatVec3(firstDerivatives_[k], point - centre_);
  return {};
}

}  // namespace kel
