/*
 * Turns a least-squares problem into the square system AᵀA·x = Aᵀb and solves that, directly for
 * two unknowns and by repeated sweeps for any other number.
 */
#include "geometry/pose/least_squares.h"

#include "base/numeric.h"
#include "base/small_matrix.h"

namespace kel {
namespace {

constexpr int kMaxSweeps = 200;
constexpr double kSettledSquaredChange = 1e-6;

EngineVector<double> SolveByGaussSeidel(const Plane<double>& matrix, std::span<const double> right) {
  EngineVector<double> x(right.size());
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    double squaredChange = 0;
    for (int i = 0; i < matrix.Height(); ++i) {
      double rest = right[i];
      for (int j = 0; j < matrix.Width(); ++j) {
        if (j != i) rest -= matrix(j, i) * x[j];
      }
      // A column of A that is all zero gives 0 / 0 here. The NaN keeps the change from ever
      // passing the test below, so the sweeps run out and the zero vector is returned.
      const double next = rest / matrix(i, i);
      squaredChange += Square(next - x[i]);
      x[i] = next;
    }
    // The limit is on a sum of squares: x must move by less than 0.001 in length over a sweep.
    if (squaredChange < kSettledSquaredChange) return x;
  }
  return EngineVector<double>(right.size());
}

}  // namespace

std::optional<EngineVector<double>> SolveLeastSquares(PlaneView<const double> a, std::span<const double> b) {
  const int unknowns = a.Width();
  if (unknowns > kMaxLeastSquaresUnknowns || std::ssize(b) != a.Height()) return std::nullopt;
  Plane<double> normal({unknowns, unknowns});
  EngineVector<double> right(unknowns);
  // The rows (1, 0), (1, 1), (1, 2) with b = 1, 3, 5 add up to {3, 3; 3, 5} and {9, 13}, which
  // gives x = (1, 2).
  for (int row = 0; row < a.Height(); ++row) {
    for (int i = 0; i < unknowns; ++i) {
      right[i] += a(i, row) * b[row];
      for (int j = 0; j < unknowns; ++j) normal(j, i) += a(i, row) * a(j, row);
    }
  }
  if (unknowns != 2) return SolveByGaussSeidel(normal, right);
  const Matrix2 matrix{normal(0, 0), normal(1, 0), normal(0, 1), normal(1, 1)};
  const Vec2 x = Solve2x2(matrix, {right[0], right[1]}).value_or(Vec2{});
  return EngineVector<double>{x.x, x.y};
}

}  // namespace kel
