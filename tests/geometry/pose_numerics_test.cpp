/*
 * Checks the numeric routines under the pose fit against answers obtained by other means.
 * Eigenvalues of random matrices are compared with those of a separate Jacobi solver, and the
 * eigenvectors must rebuild the matrix they came from. Least squares and Euler angles are held
 * against small cases solved by hand or built from elementary rotations. Each group also pins down
 * which input gets no result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "base/numeric.h"
#include "geometry/pose/least_squares.h"
#include "geometry/pose/rotation.h"
#include "geometry/pose/symmetric_eigen.h"
#include "support/random.h"

namespace kel {
namespace {

// The size is width by height and the entries run row by row, so {2, 3} with {1, 0, 1, 1, 1, 2}
// has the rows (1, 0), (1, 1) and (1, 2).
Plane<double> MatrixOf(Size size, const std::vector<double>& entries) {
  return Plane<double>(PlaneView<const double>(entries.data(), size));
}

// Cyclic Jacobi rotations: a method that has no step in common with the one under test.
std::vector<double> JacobiEigenvalues(Plane<double> m) {
  const int n = m.Width();
  for (int sweep = 0; sweep < 30; ++sweep) {
    for (int p = 0; p < n; ++p) {
      for (int q = p + 1; q < n; ++q) {
        // Besides saving work, this avoids 0 / 0 below when the two diagonal entries are equal as
        // well.
        if (m(q, p) == 0) continue;
        // Equal diagonal entries make the quotient infinite, and atan then yields a turn of 45°
        // either way.
        const double angle = std::atan(2 * m(q, p) / (m(p, p) - m(q, q))) / 2;
        const auto turn = [c = std::cos(angle), s = std::sin(angle)](double& a, double& b) {
          const double oldA = std::exchange(a, c * a + s * b);
          b = c * b - s * oldA;
        };
        // Turning the columns and then the rows is a similarity transform. With one of the two
        // left out, the eigenvalues would change.
        for (int k = 0; k < n; ++k) turn(m(p, k), m(q, k));
        for (int k = 0; k < n; ++k) turn(m(k, p), m(k, q));
      }
    }
  }
  std::vector<double> values(n);
  for (int i = 0; i < n; ++i) values[i] = m(i, i);
  std::ranges::sort(values, std::greater{});
  return values;
}

// By turns dense, sparse with repeated eigenvalues, and graded like the Hessian of a fit.
Plane<double> RandomSymmetric(int n, int style, test::Random& random) {
  std::vector<double> grades(n, 1);
  if (style == 2) std::ranges::generate(grades, [&] { return std::pow(10, random.Int(-6, 0)); });
  Plane<double> m({n, n});
  for (int row = 0; row < n; ++row) {
    for (int column = row; column < n; ++column) {
      // Integer division leaves -1 for -3, 1 for 3 and 0 for all between, which makes this style
      // sparse.
      const double entry = style == 1 ? random.Int(-3, 3) / 3 : random.Real(-1, 1);
      m(column, row) = m(row, column) = entry * grades[row] * grades[column];
    }
  }
  return m;
}

TEST(SymmetricEigen, AgreesWithJacobiRotationsAndRebuildsTheMatrix) {
  test::Random random(1);
  // Seven sizes and three styles share no factor, so the 630 trials meet each of the 21 pairs 30
  // times.
  for (int trial = 0; trial < 630; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 1 + trial % 7;
    const Plane<double> m = RandomSymmetric(n, trial % 3, random);
    Plane<double> upper = m;
    // Whatever lies below the diagonal becomes NaN, so a solver that read it would spoil its
    // result and fail here.
    for (int row = 0; row < n; ++row) std::ranges::fill(upper.Row(row).first(row), NAN);
    const auto [values, vectors] = CalcSymEigen(upper).value();

    const std::vector<double> expected = JacobiEigenvalues(m);
    // The larger of the two ends is the greatest magnitude among the eigenvalues. For a zero
    // matrix the tolerance is 0 and the match must be exact.
    const double tolerance = 1e-13 * std::max(expected.front(), -expected.back());
    for (int a = 0; a < n; ++a) {
      ASSERT_NEAR(values[a], expected[a], tolerance);
      for (int b = 0; b < n; ++b) {
        double product = 0;
        double rebuilt = 0;
        for (int k = 0; k < n; ++k) {
          // Eigenvector k is column k: this sum tests that columns are orthonormal, the next one
          // forms V·D·Vᵀ.
          product += vectors(a, k) * vectors(b, k);
          rebuilt += vectors(k, a) * values[k] * vectors(k, b);
        }
        ASSERT_NEAR(product, a == b, 1e-13);
        ASSERT_NEAR(rebuilt, m(a, b), tolerance);
      }
    }
  }
}

TEST(SymmetricEigen, KeepsTheOrderOfEqualValuesAndRefusesWhatIsNoMatrixOfNumbers) {
  const auto [values, vectors] = CalcSymEigen(MatrixOf({3, 3}, {2, 0, 0, 0, -4, 0, 0, 0, 2})).value();
  EXPECT_EQ(values, (EngineVector<double>{2, 2, -4}));
  // The two values 2 come from diagonal places 0 and 2 and stay in that order, while -4 from place
  // 1 moves last.
  for (const auto& [column, row] : {std::pair{0, 0}, {1, 2}, {2, 1}}) EXPECT_EQ(vectors(column, row), 1);

  EXPECT_FALSE(CalcSymEigen({}));
  EXPECT_FALSE(CalcSymEigen(MatrixOf({2, 1}, {1, 2})));
  // The NaN stands above the diagonal, in the half that is read.
  EXPECT_FALSE(CalcSymEigen(MatrixOf({2, 2}, {1, NAN, 0, 1})));
}

TEST(LeastSquares, SolvesTheNormalEquationsOrGivesZero) {
  using Values = std::vector<double>;
  // The line through (0, 0), (1, 0) and (2, 3).
  EXPECT_EQ(SolveLeastSquares(MatrixOf({2, 3}, {1, 0, 1, 1, 1, 2}), Values{0, 0, 3}),
            (EngineVector<double>{-0.5, 1.5}));
  // Four equations in three unknowns that agree exactly on (1, -2, 3); the last row, for one,
  // gives 1 - 2 = -1.
  const auto x =
      SolveLeastSquares(MatrixOf({3, 4}, {2, 0, 0, 0, 2, 1, 0, 0, 2, 1, 1, 0}), Values{2, -1, 6, -1});
  for (const auto& [i, value] : {std::pair{0, 1}, {1, -2}, {2, 3}}) EXPECT_NEAR(x.value()[i], value, 1e-3);

  // Dependent rows, and below them fewer rows than unknowns, give a vector of zeros and not an
  // empty result.
  EXPECT_EQ(SolveLeastSquares(MatrixOf({2, 2}, {1, 2, 2, 4}), Values{1, 1}), EngineVector<double>(2));
  EXPECT_EQ(SolveLeastSquares(MatrixOf({3, 1}, {1, 0, 1}), Values{1}), EngineVector<double>(3));
  // An empty result is kept for bad dimensions: 101 unknowns, or two rows with a single right-hand
  // value.
  EXPECT_FALSE(SolveLeastSquares(Plane<double>({101, 1}), Values{1}));
  EXPECT_FALSE(SolveLeastSquares(Plane<double>({2, 2}), Values{1}));
}

TEST(Rotation, TurnsAboutYThenZThenXAndBack) {
  const Vec3 a{0.3, -0.2, 0.1};
  const Matrix3 aboutX{1, 0, 0, 0, std::cos(a.x), -std::sin(a.x), 0, std::sin(a.x), std::cos(a.x)};
  const Matrix3 aboutY{std::cos(a.y), 0, std::sin(a.y), 0, 1, 0, -std::sin(a.y), 0, std::cos(a.y)};
  const Matrix3 aboutZ{std::cos(a.z), -std::sin(a.z), 0, std::sin(a.z), std::cos(a.z), 0, 0, 0, 1};
  // The rightmost factor acts on a vector first, hence Y, then Z, then X.
  const Matrix3 expected = MatMul3(aboutX, MatMul3(aboutZ, aboutY));
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(EulerToRotationMatrix(a)[i], expected[i], 1e-15);
  EXPECT_LT(SquaredNorm(RotationMatrixToEuler(expected).value() - a), 1e-28);
  // A quarter turn about Z brings the X and Y axes into line, so their angles can no longer be
  // told apart.
  EXPECT_FALSE(RotationMatrixToEuler({0, -1, 0, 1, 0, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace kel
