#pragma once

#include <array>

#include "base/small_matrix.h"
#include "geometry/pose/pose_parameters.h"

namespace kel {

/// The map X = s·R·(P − c) + c + t of one parameter vector, with its derivatives by the parameters.
class ModelPose {
 public:
  ModelPose(const PoseParameters& parameters, Vec3 centre);

  double Scale() const { return scale_; }

  /// Where a point or a vector of the model goes.
  Vec3 Point(Vec3 point) const { return Vector(point - centre_) + posedCentre_; }
  Vec3 Vector(Vec3 vector) const { return scale_ * MatVec3(rotation_, vector); }

  /// The ways back, for a scale other than 0.
  Vec3 PointToModel(Vec3 point) const { return VectorToModel(point - posedCentre_) + centre_; }
  Vec3 VectorToModel(Vec3 vector) const { return MatTVec3(rotation_, vector) / scale_; }

  /// The derivatives of `Point` and `Vector` by the parameter `k`.
  Vec3 PointDerivative(Vec3 point, int k) const;
  Vec3 VectorDerivative(Vec3 vector, int k) const;

  /// The derivative of `Point` by the parameters `k` and `l`, with k ≤ l.
  Vec3 PointDerivative(Vec3 point, int k, int l) const;

 private:
  using ByAngle = std::array<Matrix3, kAngleCount>;

  double scale_;
  Vec3 centre_;
  Vec3 posedCentre_;
  Matrix3 rotation_;
  ByAngle firstDerivatives_{};
  std::array<ByAngle, kAngleCount> secondDerivatives_{};  // The upper triangle.
};

}  // namespace kel
