/*
 * Treats the bright pixels as an ellipse and flags the capture when its axes differ too much. One
 * pass collects the coordinate moments, from which the covariance and then the ratio of the axes
 * follow.
 */
#include "checks/moment_check.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"

namespace kel {
namespace {

/// Sums over the bright pixels. They cannot overflow for sides below 65536.
struct MomentSums {
  uint64_t count = 0;
  uint64_t x = 0;
  uint64_t y = 0;
  uint64_t xx = 0;
  uint64_t xy = 0;
  uint64_t yy = 0;
};

MomentSums SumBrightPixels(ImageView image, int threshold) {
  MomentSums sums;
  for (int row = 0; row < image.Height(); ++row) {
    const auto pixels = image.Row(row);
    uint64_t count = 0;
    uint64_t sumX = 0;
    for (uint64_t x = 0; x < pixels.size(); ++x) {
      if (pixels[x] < threshold) continue;
      ++count;
      sumX += x;
      sums.xx += x * x;
    }
    // The row number is the same for the whole row, so its products are formed once from the row's
    // totals.
    const auto y = static_cast<uint64_t>(row);
    sums.count += count;
    sums.x += sumX;
    sums.y += count * y;
    sums.xy += sumX * y;
    sums.yy += count * y * y;
  }
  return sums;
}

/// The squared semi-axes are the eigenvalues of four times the covariance matrix [a b; b c].
double CalcAxisRatio(const MomentSums& sums) {
  if (sums.count == 0) return 0;
  const auto n = static_cast<double>(sums.count);
  const auto x = static_cast<double>(sums.x);
  const auto y = static_cast<double>(sums.y);
  // Rounding can make a variance that should be 0 slightly negative, which would spoil the square
  // root later.
  const double a = std::max(4 * (static_cast<double>(sums.xx) / n - Square(x / n)), 0.0);
  const double c = std::max(4 * (static_cast<double>(sums.yy) / n - Square(y / n)), 0.0);
  const double b = 4 * (static_cast<double>(sums.xy) / n - x * y / Square(n));
  const double split = std::sqrt(4 * Square(b) + Square(a - c));
  const double shorter = std::sqrt(std::max((a + c - split) / 2, 0.0));
  // With a = 16, c = 4 and b = 0 the split is 12, the axes are 4 and 2 and the ratio is 2. Pixels
  // all on one horizontal or vertical line have no shorter axis and give 0, not infinity.
  return shorter > 0 ? std::sqrt((a + c + split) / 2) / shorter : 0;
}

}  // namespace

std::optional<MomentCheckResult> CheckMomentRatio(ImageView image, const MomentCheckParams& params) {
  if (image.Empty()) return std::nullopt;
  const double ratio = CalcAxisRatio(SumBrightPixels(image, params.greyThreshold));
  MomentCheckResult result{.verdict = FlaggedIf(ratio > params.ratioThreshold), .ratio = ratio};
  result.trace.Append("[ MomentRatio=%.3f Th=%f ]", ratio, params.ratioThreshold);
  return result;
}

}  // namespace kel
