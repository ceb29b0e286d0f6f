/*
 * Refines a pose by one weighted least-squares step in pixel coordinates. The start transform
 * carries points of the second record into the first, and the offsets left between the pairs give
 * a correction to its six coefficients. The corrected transform is normalised again and rated by
 * its pair distance.
 */
#include "matching/alignment.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kel {
namespace {

using Row = std::array<double, 3>;

/// The corrections to the two rows of a pixel transform; zero when they are not determined.
std::array<Row, 2> CalcCorrection(const MatchRecord& first, const MatchRecord& second,
                                  const FixedAffine& transform, int stride) {
  std::array<Row, 3> matrix{};
  std::array<Row, 2> sides{};
  for (size_t i = 0; i < second.points.size(); i += stride) {
    const PixelPosition from = second.points[i].Position();
    const PixelPosition mapped = ApplyFixedAffine(from, transform);
    const SeedCell* near = first.FindNear(mapped);
    if (near == nullptr) continue;
    const MatchPoint& partner = first.points[near->index];
    // The weight falls as the distance grows: twice `kSeedDistanceScale` counts half. Distance 0
    // would divide by zero, so it gets weight 1, the same as one full scale.
    const double weight = near->distance == 0 ? 1 : double{kSeedDistanceScale} / near->distance;
    const Row q = {static_cast<double>(from.x), static_cast<double>(from.y), 1};
    for (size_t r = 0; r < 3; ++r) {
      // Both rows of the transform share this matrix and differ only in their right-hand side, so
      // one elimination serves x and y.
      for (size_t c = 0; c < 3; ++c) matrix[r][c] += weight * q[r] * q[c];
      sides[0][r] += weight * (partner.x - mapped.x) * q[r];
      sides[1][r] += weight * (partner.y - mapped.y) * q[r];
    }
  }
  double scale = 0;
  for (const Row& row : matrix) scale = std::max(scale, std::ranges::max(row));  // No element is negative.
  // Without any pair the matrix and the scale are 0, the first pivot fails, and the correction is
  // zero.
  if (!SolveNormalEquations3(matrix, sides, scale)) return {};
  return sides;
}

}  // namespace

std::optional<Alignment> AlignPointSets(const MatchRecord& first, const MatchRecord& second,
                                        const AffineTransform& start, int stride) {
  AffineTransform pixel = AffineToPixel(second.size, first.size, start);
  const auto before = MakeFixedAffine(pixel);
  if (!before) return std::nullopt;
  const auto correction = CalcCorrection(first, second, *before, stride);
  // The six coefficients lie row by row: i = 5 takes `correction[1][2]`, the shift in y.
  for (size_t i = 0; i < pixel.size(); ++i) pixel[i] += correction[i / 3][i % 3];
  const auto after = MakeFixedAffine(pixel);
  if (!after) return std::nullopt;
  return Alignment{AffineToNormalised(second.size, first.size, pixel),
                   CalcFixedPairDistance(first, second, *after, stride)};
}

Status SolveNormalEquations3(std::array<Row, 3> matrix, std::span<Row> rightHandSides, double scale) {
  if (std::isnan(scale) || scale < 0) return kFailed;
  const double tolerance = scale * 3 * std::numeric_limits<double>::epsilon();
  for (size_t k = 0; k < 3; ++k) {
    // Written as a negation so that a NaN pivot fails too.
    if (!(matrix[k][k] > tolerance)) return kFailed;
    // The multipliers stay below the diagonal of this local copy, where the forward substitution
    // needs them.
    for (size_t r = k + 1; r < 3; ++r) {
      matrix[r][k] /= matrix[k][k];
      for (size_t c = k + 1; c < 3; ++c) matrix[r][c] -= matrix[r][k] * matrix[k][c];
    }
  }
  // Starts only after all three pivots have passed, which is why a failure leaves the right-hand
  // sides untouched.
  for (Row& x : rightHandSides) {
    for (size_t r = 1; r < 3; ++r) {
      for (size_t c = 0; c < r; ++c) x[r] -= matrix[r][c] * x[c];
    }
    // Back substitution over r = 2, 1, 0; the test decrements, because an unsigned r could not
    // fall below 0.
    for (size_t r = 3; r-- > 0;) {
      for (size_t c = r + 1; c < 3; ++c) x[r] -= matrix[r][c] * x[c];
      x[r] /= matrix[r][r];
    }
  }
  return kOk;
}

}  // namespace kel
