#include "capture/veins/second_derivatives.h"

#include <algorithm>
#include <cstddef>

namespace kel {
namespace {

using SmoothedView = PlaneView<const int32_t>;

/// The half-size pixels this close to the border keep the narrow kernel.
constexpr int kWideKernelBorder = 3;

/// The smoothed samples around one of them, addressed by their offsets from it.
class Neighbourhood {
 public:
  Neighbourhood(SmoothedView s, int x, int y) : centre_(&s(x, y)), stride_(s.Width()) {}
  int32_t operator()(int dx, int dy) const { return centre_[dy * stride_ + dx]; }

 private:
  const int32_t* centre_;
  ptrdiff_t stride_;
};

/// The unscaled differences over `reach` pixels to each side.
inline FixedHessian DifferencesAt(Neighbourhood s, int reach) {
  return {.xx = s(-reach, 0) - 2 * s(0, 0) + s(reach, 0),
          .xy = s(reach, reach) - s(-reach, reach) + s(-reach, -reach) - s(reach, -reach),
          .yy = s(0, -reach) - 2 * s(0, 0) + s(0, reach)};
}

FixedHessian NarrowKernel(SmoothedView s, int x, int y) {
  const FixedHessian inner = DifferencesAt({s, x, y}, 1);
  return {inner.xx, inner.xy >> 2, inner.yy};
}

/// The mixed term has half the gain of the other two. Enrolled templates depend on that.
FixedHessian WideKernel(SmoothedView s, int x, int y, int extraShift) {
  const Neighbourhood around{s, x, y};
  const FixedHessian inner = DifferencesAt(around, 1);
  const FixedHessian outer = DifferencesAt(around, 2);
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
  Plane<FixedHessian> derivatives(half);
  // Each row is a narrow start, a wide middle and a narrow end, so that the kernels inline without a test per
  // pixel. The middle is empty near the border and with the narrow variant.
  for (int y = 1; y < half.height - 1; ++y) {
    const bool wideRow = variant != DerivativeVariant::kNarrow && y >= kWideKernelBorder &&
                         y < half.height - kWideKernelBorder;
    const int inner = half.width - 1;
    const int wideFrom = wideRow ? std::min(kWideKernelBorder, inner) : inner;
    const int wideTo = wideRow ? std::max(half.width - kWideKernelBorder, wideFrom) : inner;
    const std::span<FixedHessian> out = derivatives.Row(y);
    for (int x = 1; x < wideFrom; ++x) out[x] = NarrowKernel(view, 2 * x, 2 * y);
    for (int x = wideFrom; x < wideTo; ++x) out[x] = WideKernel(view, 2 * x, 2 * y, extraShift);
    for (int x = wideTo; x < inner; ++x) out[x] = NarrowKernel(view, 2 * x, 2 * y);
  }
  return derivatives;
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
