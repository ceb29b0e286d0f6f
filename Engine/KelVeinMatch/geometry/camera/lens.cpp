/*
 * Undoes radial lens distortion by solving r·(1 + k1·r² + k2·r⁴) = distorted radius with a guarded
 * Newton iteration. `CalcUndistortLimits` first finds how far the polynomial keeps rising; its
 * result must come from the same k1 and k2 as the later calls. `UndistortPoint` strips principal
 * point, skew and aspect, then rescales the offset by the radius found.
 */
#include "geometry/camera/lens.h"

#include <cmath>
#include <limits>

namespace kel {
namespace {

constexpr SourceFile kFile{6};
constexpr double kLimitMargin = 0.999;
constexpr double kNearlyFlat = 0.01;  // A slope that comes this near to zero counts as reaching it.
constexpr int kMaxNewtonSteps = 20;
constexpr int kMaxStepHalvings = 10;

struct RadialPolynomial {
  double k1;
  double k2;

  double Value(double r) const { return r * (1 + (k1 + k2 * r * r) * r * r); }
  double Slope(double r) const { return 1 + (3 * k1 + 5 * k2 * r * r) * r * r; }

  // A bound on the rounding error of Value(r) − target.
  double Tolerance(double r, double target) const {
    // Absolute coefficients keep terms of opposite sign from cancelling and hiding their rounding
    // error.
    const RadialPolynomial magnitudes{std::abs(k1), std::abs(k2)};
    return 5 * (magnitudes.Value(r) + target) * std::numeric_limits<double>::epsilon();
  }
};

/// The smallest positive root s = r² of the slope a·s² + 2b·s + 1.
std::optional<double> SquaredRadiusOfMaximum(double k1, double k2) {
  // Without a negative coefficient the slope never falls below 1.
  if (k1 >= 0 && k2 >= 0) return std::nullopt;
  const double a = 5 * k2;
  const double b = 1.5 * k1;
  if (a == 0) return -1 / (2 * b);
  double discriminant = b * b - a;
  if (discriminant < 0) {
    // The slope's minimum is −discriminant / a; from 0.01 upwards the curve counts as rising
    // throughout.
    if (kNearlyFlat * a <= -discriminant) return std::nullopt;
    discriminant = 0;
  }
  const double root = std::sqrt(discriminant);
  // Both forms give the same root; each adds terms of equal sign, so no digits cancel.
  return b >= 0 ? (-b - root) / a : 1 / (-b + root);
}

double StartingRadius(const RadialPolynomial& lens, double distorted, const RadiusLimits& limits) {
  const double cube = distorted * distorted * distorted;
  double r = distorted;
  // Positive coefficients push points outwards, so the ideal radius is smaller: k1 = 1e-7 and a
  // distorted radius of 200 start at 199.2.
  if (lens.k1 > 0) r -= lens.k1 * cube;
  if (lens.k2 > 0) r -= lens.k2 * cube * distorted * distorted;
  // Zero is a valid start because the slope there is 1.
  return r > 0 && r < limits.ideal ? r : 0;
}

/// Newton's step, halved until it stays on the rising branch and improves; nothing when `r` cannot improve.
std::optional<double> ImproveRadius(const RadialPolynomial& lens, double r, double target,
                                    const RadiusLimits& limits) {
  const double residual = lens.Value(r) - target;
  const double tolerance = lens.Tolerance(r, target);
  if (tolerance >= std::abs(residual)) return std::nullopt;

  double step = residual / lens.Slope(r);
  for (int halvings = 0; halvings <= kMaxStepHalvings; ++halvings, step /= 2) {
    const double next = r - step;
    const double value = lens.Value(next);
    const bool rising =
        next > 0 && next < limits.ideal && value > 0 && value < limits.distorted && lens.Slope(next) > 0;
    // The gain must exceed the rounding bound, or the iteration could wander on noise.
    if (rising && std::abs(value - target) < std::abs(residual) - tolerance) return next;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Vec2> UndistortPoint(Vec2 image, const RadiusLimits& limits, const CameraModel& camera,
                                   ErrorRecord& error) {
  const double dy = image.y - camera.cy;
  const Vec2 offset{((image.x - camera.cx) - camera.skew * dy) / camera.aspect, dy};
  const double distorted = std::sqrt(SquaredNorm(offset));
  // The centre stays put, and the division below would fail there.
  if (distorted == 0) return Vec2{};
  const auto radius = InvertRadialDistortion(distorted, camera.k1, camera.k2, limits, error);
  if (!radius) return kFailed;
  return (*radius / distorted) * offset;
}

std::optional<Vec2> TryUndistortPoint(Vec2 image, const RadiusLimits& limits, const CameraModel& camera) {
  // The reason for a failure is dropped; the caller sees just an empty result.
  ErrorRecord ignored;
  return UndistortPoint(image, limits, camera, ignored);
}

std::optional<double> InvertRadialDistortion(double distorted, double k1, double k2,
                                             const RadiusLimits& limits, ErrorRecord& error) {
  if (distorted <= 0) return 0.0;
  if (!(distorted < limits.distorted)) return Fail(kFile, ErrorCode::kInvalidArgument, error);

  const RadialPolynomial lens{k1, k2};
  double r = StartingRadius(lens, distorted, limits);
  if (!(lens.Slope(r) > 0)) return Fail(kFile, ErrorCode::kNotPossible, error);
  for (int step = 0; step < kMaxNewtonSteps; ++step) {
    const auto next = ImproveRadius(lens, r, distorted, limits);
    // No further gain ends the search normally, with the best radius so far.
    if (!next) break;
    r = *next;
  }
  return r;
}

RadiusLimits CalcUndistortLimits(double k1, double k2) {
  constexpr double kUnlimited = std::numeric_limits<double>::max();
  const auto squaredRadius = SquaredRadiusOfMaximum(k1, k2);
  if (!squaredRadius) return {kUnlimited, kUnlimited};
  // Stops just short of the maximum, where the slope is zero and Newton's division breaks down.
  // For k1 = −1e-6 and k2 = 0 the maximum is at 577.35, so the limits are about 576.8 ideal and
  // 384.9 distorted.
  const double ideal = std::sqrt(*squaredRadius) * kLimitMargin;
  return {ideal, RadialPolynomial{k1, k2}.Value(ideal)};
}

}  // namespace kel
