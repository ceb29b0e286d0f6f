/*
 * Tests small matrix and vector routines on integers with known results and on random vectors,
 * where the result is checked by the properties it must have. Matrices are stored row by row. Bad
 * input gives an empty result, with the cause in the error record where the routine takes one.
 */
#include "base/small_matrix.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/random.h"

namespace kel {
namespace {

constexpr Matrix3 kIdentity = DiagMatrix3(1, 1, 1);

Vec3 RandomVector(test::Random& random) {
  return {random.Real(-1, 1), random.Real(-1, 1), random.Real(-1, 1)};
}

// Orthogonality alone would also admit a reflection. The third row must therefore match the cross
// product of the first two, which makes the determinant +1.
void ExpectRotation(const Matrix3& r) {
  const Matrix3 product = MatTMul3(r, r);
  for (size_t i = 0; i < r.size(); ++i) EXPECT_NEAR(product[i], kIdentity[i], 1e-9);
  EXPECT_NEAR(DotN(Cross3({r[0], r[1], r[2]}, {r[3], r[4], r[5]}), {r[6], r[7], r[8]}), 1, 1e-9);
}

TEST(SmallMatrix, ProductsMatchHandCalculation) {
  constexpr Matrix3 kA{1, 2, 3, 4, 5, 6, 7, 8, 10};
  // As the right factor, kCycle moves each column one place to the right, so the row 1 2 3 becomes
  // 3 1 2. Its transpose moves them the other way, so a mix-up of the two would show.
  constexpr Matrix3 kCycle{0, 1, 0, 0, 0, 1, 1, 0, 0};
  EXPECT_EQ(MatMul3(kA, kCycle), (Matrix3{3, 1, 2, 6, 4, 5, 10, 7, 8}));
  EXPECT_EQ(MatMulT3(kA, kCycle), (Matrix3{2, 3, 1, 5, 6, 4, 8, 10, 7}));
  EXPECT_EQ(MatTMul3(kCycle, kA), (Matrix3{7, 8, 10, 1, 2, 3, 4, 5, 6}));
  // This is the transpose of kCycle times kA times kCycle; the T form has the transpose on the
  // right instead.
  EXPECT_EQ(ConjugateMatrix3(kA, kCycle), (Matrix3{10, 7, 8, 3, 1, 2, 6, 4, 5}));
  EXPECT_EQ(ConjugateMatrix3T(kA, kCycle), (Matrix3{5, 6, 4, 8, 10, 7, 2, 3, 1}));
  EXPECT_EQ(MatTVec3(kA, {1, 0, -1}), (Vec3{-6, -6, -7}));
  EXPECT_EQ(LinComb3x3(2, kCycle, -1, FillMatrix3(1)), (Matrix3{-1, 1, -1, -1, -1, 1, 1, -1, -1}));
}

TEST(SmallMatrix, SolvesRegularSystemsOnly) {
  EXPECT_EQ(Solve2x2({2, 1, 4, 3}, {0, -2}), (Vec2{1, -2}));
  EXPECT_FALSE(Solve2x2({1, 2, 2, 4}, {1, 1}));
  const Vec3 solution = Solve3x3({1, 2, 3, 4, 5, 6, 7, 8, 10}, {6, 12, 21}).value();
  EXPECT_LT(SquaredNorm(solution - Vec3{1, -2, 3}), 1e-24);
  EXPECT_FALSE(Solve3x3({1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 1, 1}));
}

TEST(SmallMatrix, RotationsAndFramesCarryTheAxis) {
  ErrorRecord error;
  test::Random random(1);
  for (int i = 0; i < 100; ++i) {
    const Vec3 n = NormalizeVector(RandomVector(random), error).value();
    const Matrix3 rotation = RotationFromZAxis(n, error).value();
    const Matrix3 frame = FrameFromAxis(n, error).value();
    ExpectRotation(rotation);
    ExpectRotation(frame);
    EXPECT_LT(SquaredNorm(MatVec3(rotation, n) - Vec3{0, 0, 1}), 1e-18);
    // The frame takes the z axis to n, the reverse of the rotation above. Its third column is n
    // itself, hence the exact comparison.
    EXPECT_EQ(MatVec3(frame, {0, 0, 1}), n);
  }
  EXPECT_EQ(RotationFromZAxis({0, 0, 1}, error), kIdentity);
  EXPECT_EQ(RotationFromZAxis({0, 0, -1}, error), DiagMatrix3(1, -1, -1));
  EXPECT_EQ(FrameFromAxis({0, 0, 1}, error), kIdentity);
  EXPECT_FALSE(error.set);

  EXPECT_FALSE(NormalizeVector({}, error));
  EXPECT_FALSE(RotationFromZAxis({0, 0, 1.001}, error));
  EXPECT_FALSE(FrameFromAxis({0, NAN, 1}, error));
  // The record is not emptied between the three refusals, so it describes the first.
  EXPECT_EQ(error.file, SourceFile{17});
  EXPECT_EQ(error.code, ErrorCode::kStepFailed);
}

TEST(SmallMatrix, EigenvectorsFormARotationInTheOrderOfTheirValues) {
  ErrorRecord error;
  test::Random random(2);
  for (int i = 0; i < 200; ++i) {
    // The first round uses the zero matrix, where every direction is an eigenvector and the rules
    // on order and sign must still hold.
    const Vec3 s = i == 0 ? Vec3{} : RandomVector(random);
    // The matrix is symmetric, and the NaN at the lower left shows that the upper right entry is
    // used for both.
    const auto [values, vectors] = Eigen2x2({s.x, s.y, NAN, s.z}, error).value();
    EXPECT_GE(values[0], values[1]);
    EXPECT_GE(vectors[0].x, 0);
    EXPECT_NEAR(Cross2(vectors[0], vectors[1]), 1, 1e-12);
    for (size_t k = 0; k < 2; ++k) {
      const Vec2 mapped{DotN(Vec2{s.x, s.y}, vectors[k]), DotN(Vec2{s.y, s.z}, vectors[k])};
      EXPECT_LT(SquaredNorm(mapped - values[k] * vectors[k]), 1e-24);
    }
  }
  EXPECT_FALSE(Eigen2x2({NAN, 0, 0, 1}, error));
  EXPECT_EQ(error.code, ErrorCode::kNotPossible);
}

}  // namespace
}  // namespace kel
