#include "geometry/pose/rotation.h"

#include <cmath>

#include "base/numeric.h"

namespace kel {
namespace {

/// Every term of R has exactly one of these per angle, so R is differentiated by differentiating them.
struct AngleFactors {
  double sine;
  double cosine;
  double one;
};

AngleFactors FactorsOf(double angle, int order) {
  AngleFactors factors{std::sin(angle), std::cos(angle), 1};
  for (int i = 0; i < order; ++i) factors = {factors.cosine, -factors.sine, 0};
  return factors;
}

}  // namespace

Matrix3 RotationDerivative(Vec3 angles, const std::array<int, 3>& orders) {
  const auto [s0, c0, i0] = FactorsOf(angles.x, orders[0]);
  const auto [s1, c1, i1] = FactorsOf(angles.y, orders[1]);
  const auto [s2, c2, i2] = FactorsOf(angles.z, orders[2]);
  // clang-format off
  return {i0 * c1 * c2,                -i0 * i1 * s2, i0 * s1 * c2,
          c0 * c1 * s2 + s0 * s1 * i2,  c0 * i1 * c2, c0 * s1 * s2 - s0 * c1 * i2,
          s0 * c1 * s2 - c0 * s1 * i2,  s0 * i1 * c2, c0 * c1 * i2 + s0 * s1 * s2};
  // clang-format on
}

Matrix3 EulerToRotationMatrix(Vec3 angles) { return RotationDerivative(angles, {}); }

std::optional<Vec3> RotationMatrixToEuler(const Matrix3& m) {
  // Both are the squared cosine of the angle about z.
  const double byRow = Square(m[0]) + Square(m[2]);
  const double byColumn = Square(m[4]) + Square(m[7]);
  if (!(byRow > 0 && byColumn > 0)) return std::nullopt;
  return Vec3{std::atan2(m[7], m[4]), std::atan2(m[2], m[0]),
              std::atan(-m[1] / std::sqrt((byRow + byColumn) / 2))};
}

}  // namespace kel
