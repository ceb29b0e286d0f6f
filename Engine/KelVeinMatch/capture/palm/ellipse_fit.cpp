/*
 * Weights the hand's pixels by their smoothness, lets rays from the palm centre mark the palm in
 * that map, and takes the ellipse with the same second moments. `FitPalmEllipse` runs these steps
 * in order and tells two endings apart: a hand that is too small or a palm that fits no ellipse is
 * a result with a verdict, while a failed trim returns no result at all.
 */
#include "capture/palm/ellipse_fit.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/numeric.h"
#include "capture/palm/palm_rays.h"
#include "imaging/threshold.h"

namespace kel {
namespace {

constexpr SourceFile kFile{23};

/// The share of the hand that counts as perfectly smooth.
constexpr double kSmoothShare = 0.25;

/// The texture values between which smoothness falls from full to none.
struct StretchLevels {
  int low;
  int high;
};

StretchLevels CalcStretchLevels(const Histogram& cumulative, int centreLevel) {
  const int low = std::min(FindLowerShareLevel(cumulative, kSmoothShare), centreLevel);
  const int high = std::max(FindLowerShareLevel(cumulative, 1 - kCentreWindowShare), centreLevel);
  // `StretchTexture` divides by high - low, so the two must differ. Two levels of 7 become 6 and
  // 7; two of 0 become 0 and 1, which keeps low from going negative.
  if (low != high) return {low, high};
  return low > 0 ? StretchLevels{low - 1, high} : StretchLevels{low, high + 1};
}

Image StretchTexture(const HandTexture& hand, StretchLevels levels) {
  std::array<uint8_t, kGreyLevels> table;
  for (int value = 0; value < kGreyLevels; ++value) {
    // With levels 10 and 74, texture 10 gives 256, held at 255, while 42 gives 128 and 74 gives 0.
    // Values beyond the levels leave the byte range, hence the clamp before the cast.
    const int stretched = (levels.high - value) * kGreyLevels / (levels.high - levels.low);
    table[value] = static_cast<uint8_t>(std::clamp(stretched, 0, kGreyLevels - 1));
  }
  Image smoothness(hand.texture);
  for (uint8_t& pixel : smoothness.Pixels()) pixel = table[pixel];
  ClearOutsideMask(smoothness, hand.mask);
  return smoothness;
}

/// Second moments about (x, y).
struct Moments {
  double x;
  double y;
  double xx;
  double xy;
  double yy;

  /// The same about another point; (x, y) must be the mean.
  Moments About(double otherX, double otherY) const {
    const double dx = otherX - x;
    const double dy = otherY - y;
    // The squared shift adds to the variance: 100 about the mean is 109 about a point 3 away.
    return {otherX, otherY, xx + dx * dx, xy + dx * dy, yy + dy * dy};
  }
};

/// About the mean; empty without any weight.
std::optional<Moments> CalcWeightedMoments(ImageView weights) {
  double total = 0;
  Moments sums{};
  for (int y = 0; y < weights.Height(); ++y) {
    for (int x = 0; x < weights.Width(); ++x) {
      if (weights(x, y) == 0) continue;
      const double weight = weights(x, y);
      total += weight;
      sums.x += weight * x;
      sums.y += weight * y;
      sums.xx += weight * x * x;
      sums.xy += weight * x * y;
      sums.yy += weight * y * y;
    }
  }
  if (total == 0) return std::nullopt;
  const double meanX = sums.x / total;
  const double meanY = sums.y / total;
  return Moments{meanX, meanY, std::max(sums.xx / total - meanX * meanX, 0.0),
                 sums.xy / total - meanX * meanY, std::max(sums.yy / total - meanY * meanY, 0.0)};
}

/// A filled ellipse has the variance (semi-axis)² / 4 along each axis, so the squared semi-axes are the
/// eigenvalues of four times the moment matrix.
std::optional<PalmEllipse> EllipseFromMoments(const Moments& moments) {
  const double p = 4 * moments.xx;
  const double q = 4 * moments.yy;
  const double r = 4 * moments.xy;
  const double gap = std::sqrt(4 * r * r + Square(p - q));
  // Moments xx 400, yy 100 and xy 0 give p 1600, q 400 and a gap of 1200, so the semi-axes are 40
  // and 20.
  const double major = (p + q + gap) / 2;
  const double minor = (p + q - gap) / 2;
  if (minor <= 0) return std::nullopt;
  const double angle = p == q && r == 0 ? 0 : std::atan2(2 * r, p - q) / 2;
  return PalmEllipse{moments.x, moments.y, std::sqrt(major), std::sqrt(minor), angle};
}

/// A stretch of an image side, in fractions of it.
struct CentreRange {
  int low;
  int high;
  int denominator;
};
constexpr CentreRange kCentreColumns{3, 5, 8};
constexpr CentreRange kCentreRows{2, 4, 6};

/// Moves a coordinate outside the range to the nearest pixel within it.
double ClampEllipseCentre(double value, int side, CentreRange range) {
  const int lowest = range.low * side / range.denominator;
  const int highest = range.high * side / range.denominator;
  // For columns on a side of 100, the range runs from 37 to 62 and this is 38: a value of 30
  // becomes 38, and 70 becomes 62.
  const int firstInside = (range.low * side + range.denominator - 1) / range.denominator;
  return std::min<double>(value < lowest ? firstInside : value, highest);
}

// The area test can ask for more than the axes do: a circle of radius 20 is as wide and high as a
// cell of 40 by 40, but its area is 1257 against 1600.
bool CoversCell(const PalmEllipse& ellipse, Size cell) {
  const Size half{cell.width / 2, cell.height / 2};
  return ellipse.a >= half.width && ellipse.b >= half.height &&
         static_cast<double>(cell.Area()) <= kPi * ellipse.a * ellipse.b;
}

}  // namespace

std::optional<PalmEllipse> FitEllipseToMap(ImageView weights, Size cell) {
  const auto moments = CalcWeightedMoments(weights);
  // The shape is tested about the mean first. Weights on a single line have no width, but moving
  // the centre off that line would add some and hide it.
  if (!moments || !EllipseFromMoments(*moments)) return std::nullopt;
  const double x = ClampEllipseCentre(moments->x, weights.Width(), kCentreColumns);
  const double y = ClampEllipseCentre(moments->y, weights.Height(), kCentreRows);
  // The moments are taken anew about the held centre, so the ellipse grows with the distance it
  // was moved.
  const auto ellipse = EllipseFromMoments(moments->About(x, y));
  if (!ellipse || !CoversCell(*ellipse, cell)) return std::nullopt;
  return ellipse;
}

std::optional<EllipseFit> FitPalmEllipse(const HandTexture& hand, const Histogram& cumulative,
                                         const PalmCentre& centre, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (cumulative.back() < hand.cell.Area()) return EllipseFit{.verdict = FrameVerdict::kHandTooSmall};

  const Image smoothness = StretchTexture(hand, CalcStretchLevels(cumulative, centre.textureLevel));
  PalmRays rays = CastPalmRays(smoothness, hand.cell, centre.position);
  if (!TrimPalmRays(rays, hand.cell, centre.position, error)) return kFailed;

  const auto ellipse = FitEllipseToMap(rays.palmMap, hand.cell);
  if (!ellipse) return EllipseFit{.verdict = FrameVerdict::kNoPalm};
  return EllipseFit{.ellipse = *ellipse};
}

}  // namespace kel
