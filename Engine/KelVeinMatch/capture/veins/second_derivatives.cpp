#include "capture/veins/second_derivatives.h"

#include <algorithm>

namespace kel {
namespace {

using SmoothedView = PlaneView<const int32_t>;

/// The half-size pixels this close to the border keep the narrow kernel.
constexpr int kWideKernelBorder = 3;

/// The unscaled differences over `reach` pixels to each side.
FixedHessian DifferencesAt(SmoothedView s, int x, int y, int reach) {
  const int left = x - reach;
  const int right = x + reach;
  const int above = y - reach;
  const int below = y + reach;
  return {.xx = s(left, y) - 2 * s(x, y) + s(right, y),
          .xy = s(right, below) - s(left, below) + s(left, above) - s(right, above),
          .yy = s(x, above) - 2 * s(x, y) + s(x, below)};
}

FixedHessian NarrowKernel(SmoothedView s, int x, int y) {
  const FixedHessian inner = DifferencesAt(s, x, y, 1);
  return {inner.xx, inner.xy >> 2, inner.yy};
}

/// The mixed term has half the gain of the other two. Enrolled templates depend on that.
FixedHessian WideKernel(SmoothedView s, int x, int y, int extraShift) {
  const FixedHessian inner = DifferencesAt(s, x, y, 1);
  const FixedHessian outer = DifferencesAt(s, x, y, 2);
  return {(inner.xx + outer.xx) >> extraShift, (inner.xy + outer.xy) >> (3 + extraShift),
          (inner.yy + outer.yy) >> extraShift};
}

/// Evaluates `kernel(x, y)` everywhere but on the border.
template <typename Kernel>
Plane<FixedHessian> SecondDifferences(Size size, Kernel kernel) {
  Plane<FixedHessian> derivatives(size);
  for (int y = 1; y < size.height - 1; ++y) {
    for (int x = 1; x < size.width - 1; ++x) derivatives(x, y) = kernel(x, y);
  }
  return derivatives;
}

}  // namespace

DerivativeVariant ToDerivativeVariant(int setting) {
  const auto variant = static_cast<DerivativeVariant>(setting);
  const bool wide = variant == DerivativeVariant::kWide || variant == DerivativeVariant::kWideHalved;
  return wide ? variant : DerivativeVariant::kNarrow;
}

Plane<FixedHessian> CalcSecondDerivatives(ImageView image, Box rectangle) {
  const Plane<int32_t> smoothed = RecursiveSmooth(image, rectangle);
  const SmoothedView view = smoothed;
  return SecondDifferences(smoothed.GetSize(), [view](int x, int y) { return NarrowKernel(view, x, y); });
}

Plane<FixedHessian> CalcSecondDerivativesHalf(ImageView image, Box rectangle, DerivativeVariant variant) {
  const Plane<int32_t> smoothed = RecursiveSmooth(image, rectangle);
  const SmoothedView view = smoothed;
  const Size half{rectangle.width / 2, rectangle.height / 2};
  const int extraShift = variant == DerivativeVariant::kWideHalved ? 1 : 0;
  return SecondDifferences(half, [=](int x, int y) {
    const int toBorder = std::min({x, y, half.width - 1 - x, half.height - 1 - y});
    const bool wide = variant != DerivativeVariant::kNarrow && toBorder >= kWideKernelBorder;
    return wide ? WideKernel(view, 2 * x, 2 * y, extraShift) : NarrowKernel(view, 2 * x, 2 * y);
  });
}

std::optional<Box> ClipLineRect(Box rectangle, Size image, int margin) {
  const auto clip = [image](Box box) {
    const int left = std::max(box.x, 0);
    const int top = std::max(box.y, 0);
    return Box{left, top, std::min(box.x + box.width, image.width) - left,
               std::min(box.y + box.height, image.height) - top};
  };
  const Box inside = clip(rectangle);
  if (inside.width <= 0 || inside.height <= 0) return std::nullopt;
  return clip({inside.x - margin, inside.y - margin, inside.width + 2 * margin, inside.height + 2 * margin});
}

}  // namespace kel
