/*
 * Solves small linear systems in closed form and builds rotations, axis frames and eigenvectors.
 * Matrices are read row by row. The solvers answer a zero determinant with an empty result and
 * record nothing, while the functions that take an `ErrorRecord` leave their failure there. Both
 * rotation builders check the length of their axis first, because their formulas hold for unit
 * vectors.
 */
#include "base/small_matrix.h"

#include <cmath>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr SourceFile kFile{17};
// Bounds the error of the squared length, so the length itself may be off by about 5e-6.
constexpr double kUnitTolerance = 1e-5;

/// The coordinate axis that is most nearly perpendicular to `n`; ties go to the earlier axis.
Vec3 LeastAlignedAxis(Vec3 n) {
  const bool yBeforeX = std::abs(n.x) > std::abs(n.y);
  if (std::abs(yBeforeX ? n.y : n.x) > std::abs(n.z)) return {0, 0, 1};
  return yBeforeX ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
}

/// The root of larger magnitude comes from the formula and the other from the determinant, which avoids
/// cancellation.
std::array<double, 2> Eigenvalues(double trace, double determinant, double gap) {
  // `gap` is the distance between the roots. Trace 4, determinant 3 and gap 2 give 3, then 3 / 3 =
  // 1; the greater root comes first in either branch.
  if (trace < 0) {
    const double lower = (trace - gap) / 2;
    return {determinant / lower, lower};
  }
  const double upper = (trace + gap) / 2;
  return {upper, upper > 0 ? determinant / upper : 0};
}

/// The unit vector that [[p, b], [b, r]] maps to zero, from the better conditioned row.
std::optional<Vec2> NullVector(double p, double b, double r) {
  if (p == 0 && b == 0 && r == 0) return Vec2{1, 0};
  // Each candidate is perpendicular to one row: (r, -b) to [b, r], (b, -p) to [p, b].
  const Vec2 vector = std::abs(r) >= std::abs(p) ? Vec2{r, -b} : Vec2{b, -p};
  const double length = std::sqrt(SquaredNorm(vector));
  if (!(length > 0)) return std::nullopt;
  return vector / length;
}

}  // namespace

std::optional<Vec2> Solve2x2(const Matrix2& a, Vec2 b) {
  const double determinant = a[3] * a[0] - a[1] * a[2];
  if (determinant == 0) return std::nullopt;
  return Vec2{a[3] * b.x - a[1] * b.y, a[0] * b.y - b.x * a[2]} / determinant;
}

std::optional<Vec3> Solve3x3(const Matrix3& m, Vec3 v) {
  const Vec3 top{m[0], m[1], m[2]};
  const Vec3 middle{m[3], m[4], m[5]};
  const Vec3 bottom{m[6], m[7], m[8]};
  const double determinant = DotN(top, Cross3(middle, bottom));
  if (determinant == 0) return std::nullopt;
  // The cross products of the rows, divided by the determinant, are the columns of the inverse.
  const Matrix3 inverse =
      MatrixFromColumns(Cross3(middle, bottom) / determinant, Cross3(bottom, top) / determinant,
                        Cross3(top, middle) / determinant);
  return MatVec3(inverse, v);
}

bool IsUnitVector(Vec3 v) { return std::abs(SquaredNorm(v) - 1) <= kUnitTolerance; }

Status CheckUnitVector(Vec3 v, ErrorRecord& error) {
  if (!IsUnitVector(v)) return Fail(kFile, ErrorCode::kStepFailed, error);
  return kOk;
}

std::optional<Vec3> NormalizeVector(Vec3 v, ErrorRecord& error) {
  const double squaredLength = SquaredNorm(v);
  // Written as a negation so that NaN fails too.
  if (!(squaredLength > 0)) return Fail(kFile, ErrorCode::kStepFailed, error);
  return v / std::sqrt(squaredLength);
}

std::optional<Matrix3> RotationFromZAxis(Vec3 n, ErrorRecord& error) {
  if (!CheckUnitVector(n, error)) return kFailed;
  // Here `c` would divide by zero; a half turn about x serves instead.
  if (n.z + 1 <= 0) return DiagMatrix3(1, -1, -1);
  const double c = 1 / (1 + n.z);
  const double mixed = -n.x * n.y * c;
  return MatrixFromColumns({n.y * n.y * c + n.z, mixed, n.x}, {mixed, n.x * n.x * c + n.z, n.y},
                           {-n.x, -n.y, n.z});
}

std::optional<Matrix3> FrameFromAxis(Vec3 n, ErrorRecord& error) {
  if (!CheckUnitVector(n, error)) return kFailed;
  const Vec3 axis = LeastAlignedAxis(n);
  // Removing the part along `n` leaves a long remainder, since the chosen axis is far from
  // parallel to it.
  const auto u = NormalizeVector(axis - DotN(axis, n) * n, error);
  if (!u) return kFailed;
  return MatrixFromColumns(*u, Cross3(n, *u), n);
}

std::optional<EigenPairs2> Eigen2x2(const Matrix2& s, ErrorRecord& error) {
  const double a = s[0];
  // s[2] is not read: the matrix is taken to be symmetric.
  const double b = s[1];
  const double c = s[3];
  const double discriminant = 4 * b * b + Square(a - c);
  if (std::isnan(discriminant)) return Fail(kFile, ErrorCode::kNotPossible, error);
  const auto values = Eigenvalues(a + c, a * c - b * b, std::sqrt(discriminant));

  const bool firstDominates = std::abs(values[0]) >= std::abs(values[1]);
  const double dominant = values[firstDominates ? 0 : 1];
  // One vector is enough, as the other is perpendicular. For [[2, 1], [1, 2]] the dominant value 3
  // gives (-1, -1) / √2, which the sign below turns positive.
  const auto g = NullVector(a - dominant, b, c - dominant);
  if (!g) return Fail(kFile, ErrorCode::kNotPossible, error);

  // The signs make the two vectors a rotation whose first entry is not negative.
  const Vec2 turned{-g->y, g->x};
  const Vec2 first = firstDominates ? *g : turned;
  const Vec2 second = firstDominates ? turned : -1 * *g;
  const double sign = first.x < 0 ? -1 : 1;
  return EigenPairs2{values, {sign * first, sign * second}};
}

}  // namespace kel
