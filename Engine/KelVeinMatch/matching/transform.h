// The plane transforms of matching: normalised and pixel forms, inverses, and 16-bit fixed point.
//
// Pixel (x, y) of a W × H image has the normalised coordinates (x / W − 0.5, y / H − 0.5), so a normalised
// transform does not depend on the sizes of the two images that it relates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/plane.h"
#include "base/small_matrix.h"

namespace kel {

/// The rows (a b tx; c d ty) of an affine transform.
using AffineTransform = std::array<double, 6>;

/// A projective transform, row by row. That of a matched pair is normalised and maps the second record onto
/// the first.
using MatchTransform = std::array<double, 9>;

/// An affine pixel transform with the linear entries × 1024 and the translation in quarter pixels.
using FixedAffine = std::array<int16_t, 6>;

/// A projective pixel transform: the rows of a `FixedAffine`, then (g × 262144, h × 262144, k × 1024).
using FixedTransform = std::array<int16_t, 9>;

/// The fraction bits of a fixed linear entry, and a quarter of a pixel at that scale.
inline constexpr int kFixedBits = 10;
inline constexpr int kFixedQuarter = (1 << kFixedBits) / 4;

inline constexpr MatchTransform kIdentityTransform = {1, 0, 0, 0, 1, 0, 0, 0, 1};

/// The first two rows.
constexpr AffineTransform AffinePart(const MatchTransform& t) { return {t[0], t[1], t[2], t[3], t[4], t[5]}; }

/// The same transform with the third row (0, 0, 1).
constexpr MatchTransform ToProjective(const AffineTransform& t) {
  return {t[0], t[1], t[2], t[3], t[4], t[5], 0, 0, 1};
}

/// The normalised coordinates of pixel (x, y).
constexpr Vec2 Normalise(int x, int y, Size size) {
  return {static_cast<double>(x) / size.width - 0.5, static_cast<double>(y) / size.height - 0.5};
}

/// Conversions between the two forms of a transform that maps an image of size `source` onto `target`.
AffineTransform AffineToNormalised(Size source, Size target, const AffineTransform& pixel);
AffineTransform AffineToPixel(Size source, Size target, const AffineTransform& normalised);
MatchTransform TransformToNormalised(Size source, Size target, const MatchTransform& pixel);
MatchTransform TransformToPixel(Size source, Size target, const MatchTransform& normalised);

/// The inverse times the determinant.
constexpr MatchTransform Adjugate(const MatchTransform& t) {
  return {t[4] * t[8] - t[5] * t[7], t[2] * t[7] - t[1] * t[8], t[1] * t[5] - t[2] * t[4],
          t[5] * t[6] - t[3] * t[8], t[0] * t[8] - t[2] * t[6], t[2] * t[3] - t[5] * t[0],
          t[7] * t[3] - t[6] * t[4], t[1] * t[6] - t[7] * t[0], t[0] * t[4] - t[1] * t[3]};
}

/// The inverse; empty when the transform is singular.
std::optional<AffineTransform> InvertAffine(const AffineTransform& t);

/// The inverse, scaled so that its last element is 1; empty when the linear part is singular.
std::optional<MatchTransform> InvertTransform(const MatchTransform& t);

/// Empty when an entry does not fit 16 bits.
std::optional<FixedAffine> MakeFixedAffine(const AffineTransform& pixel);

/// Empty when an entry of the first two rows reaches 8192 in magnitude, or one of the last exceeds 16 bits.
std::optional<FixedTransform> MakeFixedTransform(const MatchTransform& pixel);

/// The pixel transform that a fixed form stands for.
MatchTransform FixedToTransform(const FixedTransform& fixed);

/// The fixed form that maps target pixels back onto source pixels; empty when there is none.
std::optional<FixedTransform> MakeInverseFixedTransform(Size source, Size target,
                                                        const MatchTransform& normalised);

/// Maps a pixel without rounding.
constexpr Vec2 MapPointAffineExact(PixelPosition p, const AffineTransform& t) {
  return {t[0] * p.x + t[1] * p.y + t[2], t[3] * p.x + t[4] * p.y + t[5]};
}

/// Maps a pixel, adds one half and truncates.
PixelPosition MapPointAffine(PixelPosition p, const AffineTransform& t);

/// The same for a projective pixel transform; empty for a point that goes to infinity.
std::optional<PixelPosition> MapPointProjective(PixelPosition p, const MatchTransform& t);

/// Maps a pixel with coordinates of 0 to 255, rounding halves up.
constexpr PixelPosition ApplyFixedAffine(PixelPosition p, const FixedAffine& q) {
  return {(q[0] * p.x + q[1] * p.y + (q[2] + 2) * kFixedQuarter) >> kFixedBits,
          (q[3] * p.x + q[4] * p.y + (q[5] + 2) * kFixedQuarter) >> kFixedBits};
}

/// Maps a pixel, rounding halves away from zero; empty for a point that goes to infinity.
std::optional<PixelPosition> ApplyFixedTransform(PixelPosition p, const FixedTransform& q);

}  // namespace kel
