// The Hessian of the smoothed image, from which both line filters start.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "base/plane.h"
#include "capture/veins/line_field.h"
#include "capture/veins/recursive_smoothing.h"

namespace kel {

/// Second differences with `kSmoothedFractionBits` fractional bits.
struct FixedHessian {
  int32_t xx = 0;
  int32_t xy = 0;
  int32_t yy = 0;

  friend constexpr bool operator==(FixedHessian, FixedHessian) = default;
};

/// Second derivatives in grey levels. Across a dark line the larger eigenvalue is positive.
struct Hessian {
  double xx = 0;
  double xy = 0;
  double yy = 0;

  double Trace() const { return xx + yy; }

  /// The larger eigenvalue minus the smaller: they are (trace ± gap) / 2.
  double EigenvalueGap() const { return std::sqrt(4 * xy * xy + (xx - yy) * (xx - yy)); }

  /// The line across which the larger eigenvalue curves. `gap` is `EigenvalueGap()` and not 0.
  LineVector Line(double strength, double gap) const {
    return {(yy - xx) * strength / gap, -2 * xy * strength / gap};
  }
};

constexpr Hessian FixedToDouble(FixedHessian fixed) {
  constexpr double kUnit = 1 << kSmoothedFractionBits;
  return {fixed.xx / kUnit, fixed.xy / kUnit, fixed.yy / kUnit};
}

/// The difference kernel of the half-size derivatives.
enum class DerivativeVariant : int32_t {
  kNarrow = 0,      ///< 3 × 3.
  kWide = 1,        ///< 5 × 5, with five times the gain along the axes.
  kWideHalved = 2,  ///< 5 × 5, at half of that.
};

/// The variant that a host's setting selects; the narrow one for any unknown value.
DerivativeVariant ToDerivativeVariant(int setting);

/// The derivatives at every pixel of a rectangle, which must lie inside the image and not be empty. Those on
/// the rectangle's border are 0.
Plane<FixedHessian> CalcSecondDerivatives(ImageView image, Box rectangle);

/// The same at every second pixel of every second row.
Plane<FixedHessian> CalcSecondDerivativesHalf(ImageView image, Box rectangle, DerivativeVariant variant);

/// How far beyond the pixels of interest the smoothing must start to have settled there.
inline constexpr int kSmoothingMargin = 10;

/// Clips a rectangle to an image, widens it by `margin` and clips it again. Empty when it misses the image.
std::optional<Box> ClipLineRect(Box rectangle, Size image, int margin);

}  // namespace kel
