// The rotation of every posed model: R = Rx(angles.x)·Rz(angles.z)·Ry(angles.y), in radians, on columns.
#pragma once

#include <array>
#include <optional>

#include "base/small_matrix.h"

namespace kel {

/// The matrix of three angles.
Matrix3 EulerToRotationMatrix(Vec3 angles);

/// The angles of a matrix; nothing at a quarter turn about z, where the other two cannot be told apart.
std::optional<Vec3> RotationMatrixToEuler(const Matrix3& m);

/// R, differentiated by each angle as often as `orders` says (0 to 2).
Matrix3 RotationDerivative(Vec3 angles, const std::array<int, 3>& orders);

}  // namespace kel
