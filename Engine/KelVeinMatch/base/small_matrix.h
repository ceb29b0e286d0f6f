// Vectors and matrices of two and three dimensions, in doubles. Nothing here allocates.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

#include "base/error_record.h"

namespace kel {

/// A point or direction in a plane.
struct Vec2 {
  double x = 0;
  double y = 0;

  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vec2 operator*(double k, Vec2 a) { return {k * a.x, k * a.y}; }
  friend constexpr Vec2 operator/(Vec2 a, double k) { return {a.x / k, a.y / k}; }
  friend constexpr bool operator==(Vec2, Vec2) = default;
};

/// The position of a pixel.
constexpr Vec2 PixelPoint(int x, int y) { return {static_cast<double>(x), static_cast<double>(y)}; }

/// A point or direction in space.
struct Vec3 {
  double x = 0;
  double y = 0;
  double z = 0;

  constexpr Vec2 Xy() const { return {x, y}; }

  friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr Vec3 operator*(double k, Vec3 a) { return {k * a.x, k * a.y, k * a.z}; }
  friend constexpr Vec3 operator/(Vec3 a, double k) { return {a.x / k, a.y / k, a.z / k}; }
  friend constexpr bool operator==(Vec3, Vec3) = default;
};

/// A 2 × 2 matrix in row order.
using Matrix2 = std::array<double, 4>;

/// A 3 × 3 matrix in row order.
using Matrix3 = std::array<double, 9>;

/// The scalar product.
constexpr double DotN(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
constexpr double DotN(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

/// The squared length.
constexpr double SquaredNorm(Vec2 a) { return DotN(a, a); }
constexpr double SquaredNorm(Vec3 a) { return DotN(a, a); }

/// The Euclidean length.
inline double Length(Vec2 a) { return std::sqrt(SquaredNorm(a)); }

/// The signed area of the parallelogram on `a` and `b`.
constexpr double Cross2(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

/// a × b.
constexpr Vec3 Cross3(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

/// The matrix with `value` in all nine entries.
constexpr Matrix3 FillMatrix3(double value) {
  Matrix3 m{};
  m.fill(value);
  return m;
}

/// The diagonal matrix diag(a, b, c).
constexpr Matrix3 DiagMatrix3(double a, double b, double c) { return {a, 0, 0, 0, b, 0, 0, 0, c}; }

/// The matrix with the given columns.
constexpr Matrix3 MatrixFromColumns(Vec3 a, Vec3 b, Vec3 c) {
  return {a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z};
}

/// Mᵀ.
constexpr Matrix3 Transpose3(const Matrix3& m) {
  return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
}

/// A·x.
constexpr Vec3 MatVec3(const Matrix3& a, Vec3 x) {
  return {DotN({a[0], a[1], a[2]}, x), DotN({a[3], a[4], a[5]}, x), DotN({a[6], a[7], a[8]}, x)};
}

/// Aᵀ·x.
constexpr Vec3 MatTVec3(const Matrix3& a, Vec3 x) { return MatVec3(Transpose3(a), x); }

/// A·B.
constexpr Matrix3 MatMul3(const Matrix3& a, const Matrix3& b) {
  return MatrixFromColumns(MatVec3(a, {b[0], b[3], b[6]}), MatVec3(a, {b[1], b[4], b[7]}),
                           MatVec3(a, {b[2], b[5], b[8]}));
}

/// Aᵀ·B.
constexpr Matrix3 MatTMul3(const Matrix3& a, const Matrix3& b) { return MatMul3(Transpose3(a), b); }

/// A·Bᵀ.
constexpr Matrix3 MatMulT3(const Matrix3& a, const Matrix3& b) { return MatMul3(a, Transpose3(b)); }

/// Rᵀ·M·R: the quadratic form M as seen in the frame R.
constexpr Matrix3 ConjugateMatrix3(const Matrix3& m, const Matrix3& r) { return MatTMul3(r, MatMul3(m, r)); }

/// R·M·Rᵀ.
constexpr Matrix3 ConjugateMatrix3T(const Matrix3& m, const Matrix3& r) { return MatMul3(r, MatMulT3(m, r)); }

/// p·A + q·B.
constexpr Matrix3 LinComb3x3(double p, const Matrix3& a, double q, const Matrix3& b) {
  Matrix3 sum{};
  for (size_t i = 0; i < sum.size(); ++i) sum[i] = p * a[i] + q * b[i];
  return sum;
}

/// A⁻¹·b by Cramer's rule; nothing when the determinant is exactly 0.
std::optional<Vec2> Solve2x2(const Matrix2& a, Vec2 b);

/// M⁻¹·v by the adjugate; nothing when the determinant is exactly 0.
std::optional<Vec3> Solve3x3(const Matrix3& m, Vec3 v);

/// Whether the squared length is within 1e-5 of 1.
bool IsUnitVector(Vec3 v);

/// Fails unless `IsUnitVector`.
Status CheckUnitVector(Vec3 v, ErrorRecord& error);

/// `v` at unit length; fails for a vector without length.
std::optional<Vec3> NormalizeVector(Vec3 v, ErrorRecord& error);

/// The shortest rotation R with R·n = (0, 0, 1); fails unless `n` is a unit vector.
std::optional<Matrix3> RotationFromZAxis(Vec3 n, ErrorRecord& error);

/// A right-handed orthonormal frame whose third column is `n`; fails unless `n` is a unit vector.
std::optional<Matrix3> FrameFromAxis(Vec3 n, ErrorRecord& error);

/// The eigenvalues of a symmetric 2 × 2 matrix, the larger first, and their unit eigenvectors.
struct EigenPairs2 {
  std::array<double, 2> values{};
  std::array<Vec2, 2> vectors;
};

/// Decomposes a symmetric matrix, of which the lower left entry is not read; fails on NaN.
std::optional<EigenPairs2> Eigen2x2(const Matrix2& s, ErrorRecord& error);

}  // namespace kel
