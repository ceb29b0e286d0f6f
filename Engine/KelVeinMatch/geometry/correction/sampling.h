// Bilinear sampling of an image that fades to black beyond its border, so that no hard edge looks like a
// vein.
//
// The image must not be empty. A fade width below 1 counts as 1.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/plane.h"
#include "base/small_matrix.h"

namespace kel {

inline constexpr int kSubpixelBits = 5;
inline constexpr int kSubpixels = 1 << kSubpixelBits;

/// A position in 1/32 pixel.
struct FixedPoint {
  int32_t x = 0;
  int32_t y = 0;

  friend constexpr bool operator==(FixedPoint, FixedPoint) = default;
};

/// The nearest whole pixel of a coordinate in 1/32 pixel.
template <typename T>
constexpr T RoundSubpixels(T value) {
  return (value + kSubpixels / 2) >> kSubpixelBits;
}

/// How a coordinate draws on one axis: (p[first] + fraction·(p[second] − p[first])) · gain.
struct SampleTaps {
  int first = 0;
  int second = 0;
  double fraction = 0;
  double gain = 1;

  constexpr double Blend(double a, double b) const { return (a + fraction * (b - a)) * gain; }
};

/// The taps of a coordinate on an axis of `length` pixels. NaN is black.
constexpr SampleTaps MakeSampleTaps(double position, int length, int fadeWidth) {
  const int last = length - 1;
  if (position >= 0 && position < last) {
    const int first = static_cast<int>(position);
    return {first, first + 1, position - first, 1};
  }
  const int border = position < 0 ? 0 : last;
  const double beyond = position < 0 ? -position : position - last;
  const double gain = 1 - beyond / std::max(fadeWidth, 1);
  return {border, border, 0, gain > 0 ? gain : 0};
}

/// The grey value at taps that were made for the image's size.
inline uint8_t SampleAtTaps(ImageView image, const SampleTaps& x, const SampleTaps& y) {
  const double upper = x.Blend(image(x.first, y.first), image(x.second, y.first));
  const double lower = x.Blend(image(x.first, y.second), image(x.second, y.second));
  return static_cast<uint8_t>(y.Blend(upper, lower) + 0.5);  // A blend of grey values is one itself.
}

/// The grey value at a position in pixels.
inline uint8_t SampleBilinearFaded(ImageView image, Vec2 position, int fadeWidth) {
  return SampleAtTaps(image, MakeSampleTaps(position.x, image.Width(), fadeWidth),
                      MakeSampleTaps(position.y, image.Height(), fadeWidth));
}

/// How a coordinate in 1/32 pixel draws on one axis, for values with seven fraction bits. Inside the image
/// it blends p[first] and p[first + 1] by the fraction; beyond it p[first] fades by 1/k per pixel of
/// distance.
struct FixedTaps {
  int first = 0;
  int64_t fraction = 0;  ///< t, in 1/32; inside the image only.
  int64_t beyond = -1;   ///< d, in 1/32; negative inside the image.

  static FixedTaps At(int64_t at, int length) {
    const int64_t last = int64_t{length - 1} * kSubpixels;
    if (at >= 0 && at < last) return {static_cast<int>(at >> kSubpixelBits), at % kSubpixels, -1};
    return at < 0 ? FixedTaps{0, 0, -at} : FixedTaps{length - 1, 0, at - last};
  }

  int64_t Blend(int64_t a, int64_t b, int fadeWidth) const {
    if (beyond < 0) return a + RoundSubpixels(fraction * (b - a));
    return std::max<int64_t>(a + RoundSubpixels(-(a / fadeWidth) * beyond), 0);
  }
};

/// `SampleBilinearFaded` in fixed point, with seven fraction bits for the grey values.
inline uint8_t SampleFixed(ImageView image, FixedPoint position, int fadeWidth) {
  constexpr int kGreyBits = 7;
  const int fade = std::max(fadeWidth, 1);
  const FixedTaps x = FixedTaps::At(position.x, image.Width());
  const FixedTaps y = FixedTaps::At(position.y, image.Height());
  const int secondColumn = x.beyond < 0 ? x.first + 1 : x.first;
  const int secondRow = y.beyond < 0 ? y.first + 1 : y.first;
  const auto row = [&](int r) {
    return x.Blend(int64_t{image(x.first, r)} << kGreyBits, int64_t{image(secondColumn, r)} << kGreyBits,
                   fade);
  };
  const int64_t value = y.Blend(row(y.first), row(secondRow), fade);
  return static_cast<uint8_t>((value + (1 << (kGreyBits - 1))) >> kGreyBits);
}

}  // namespace kel
