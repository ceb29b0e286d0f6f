/*
 * Moves plane transforms between normalised, pixel and 16-bit fixed form, inverts them and maps
 * pixels through them. Affine input is normalised and inverted by way of the projective versions.
 * `MakeInverseFixedTransform` chains the steps: to pixel form, inverted, then rounded to fixed
 * entries. Nothing here keeps state, and a conversion or mapping that can fail returns an empty
 * optional.
 */
#include "matching/transform.h"

#include <algorithm>
#include <cstdlib>

#include "base/clipping.h"
#include "base/numeric.h"

namespace kel {
namespace {

/// What each entry of a pixel transform is multiplied by in its fixed form.
constexpr MatchTransform kFixedScale = {1024, 1024, 4, 1024, 1024, 4, 262144, 262144, 1024};

/// The bound on the first two rows of a `FixedTransform`, which keeps mapped byte points within 32 bits.
constexpr int kProjectiveEntryLimit = 8192;

// Six entries use the first six scales, so the affine and projective forms agree. A translation of
// 12.3 pixels becomes 49, which stands for 12.25; one of 8192 pixels would need 32768 and gives an
// empty result.
template <size_t N>
std::optional<std::array<int16_t, N>> ToFixed(const std::array<double, N>& pixel) {
  std::array<int16_t, N> fixed{};
  for (size_t i = 0; i < N; ++i) {
    const int value = Round(pixel[i] * kFixedScale[i]);
    if (!std::in_range<int16_t>(value)) return std::nullopt;
    fixed[i] = static_cast<int16_t>(value);
  }
  return fixed;
}

constexpr std::array<double, 2> Extents(Size size) {
  return {static_cast<double>(size.width), static_cast<double>(size.height)};
}

}  // namespace

AffineTransform AffineToNormalised(Size source, Size target, const AffineTransform& pixel) {
  return AffinePart(TransformToNormalised(source, target, ToProjective(pixel)));
}

AffineTransform AffineToPixel(Size source, Size target, const AffineTransform& normalised) {
  const auto to = Extents(target);
  AffineTransform pixel{};
  for (size_t r = 0; r < 2; ++r) {
    const double* row = &normalised[3 * r];
    pixel[3 * r] = to[r] * row[0] / source.width;
    pixel[3 * r + 1] = to[r] * row[1] / source.height;
    // Normalised coordinates start from the image centre and pixels from the corner, hence the
    // halves. The identity between a source 100 wide and a target 200 wide becomes a factor of 2
    // with translation 0.
    pixel[3 * r + 2] = ((1 - row[0] - row[1]) / 2 + row[2]) * to[r];
  }
  return pixel;
}

MatchTransform TransformToNormalised(Size source, Size target, const MatchTransform& pixel) {
  const auto from = Extents(source);
  const auto to = Extents(target);
  MatchTransform a{};
  // The third row comes first because the others use it: taking 0.5 off a mapped coordinate means
  // taking half the denominator off its numerator.
  a[6] = from[0] * pixel[6];
  a[7] = from[1] * pixel[7];
  a[8] = (a[6] + a[7]) / 2 + pixel[8];
  for (size_t r = 0; r < 2; ++r) {
    for (size_t c = 0; c < 2; ++c) a[3 * r + c] = from[c] * pixel[3 * r + c] / to[r] - a[6 + c] / 2;
    a[3 * r + 2] = (a[3 * r] + a[3 * r + 1] - pixel[8]) / 2 + pixel[3 * r + 2] / to[r];
  }
  return a;
}

MatchTransform TransformToPixel(Size source, Size target, const MatchTransform& normalised) {
  const auto from = Extents(source);
  const auto to = Extents(target);
  const MatchTransform& a = normalised;
  MatchTransform p{};
  p[6] = a[6] / from[0];
  p[7] = a[7] / from[1];
  // Solves the equations of `TransformToNormalised` backwards; the translations below need this
  // entry.
  p[8] = a[8] - (a[6] + a[7]) / 2;
  for (size_t r = 0; r < 2; ++r) {
    for (size_t c = 0; c < 2; ++c) p[3 * r + c] = (a[6 + c] / 2 + a[3 * r + c]) * to[r] / from[c];
    p[3 * r + 2] = (a[3 * r + 2] - (a[3 * r] + a[3 * r + 1] - p[8]) / 2) * to[r];
  }
  return p;
}

std::optional<AffineTransform> InvertAffine(const AffineTransform& t) {
  const auto inverse = InvertTransform(ToProjective(t));
  if (!inverse) return std::nullopt;
  return AffinePart(*inverse);
}

std::optional<MatchTransform> InvertTransform(const MatchTransform& t) {
  MatchTransform inverse = Adjugate(t);
  // This is the determinant of the linear part. A common factor does not change a projective
  // transform, so dividing by it still gives the inverse. For affine input the third row becomes
  // (0, 0, 1), which lets `InvertAffine` drop it.
  const double last = inverse[8];
  if (last == 0) return std::nullopt;
  for (double& entry : inverse) entry /= last;
  return inverse;
}

std::optional<FixedAffine> MakeFixedAffine(const AffineTransform& pixel) { return ToFixed(pixel); }

std::optional<FixedTransform> MakeFixedTransform(const MatchTransform& pixel) {
  const auto fixed = ToFixed(pixel);
  if (!fixed) return std::nullopt;
  // Keeps linear entries below 8 and translations below 2048 pixels in magnitude; the third row
  // need only fit 16 bits.
  const auto tooLarge = [](int entry) { return std::abs(entry) >= kProjectiveEntryLimit; };
  if (std::ranges::any_of(std::span(*fixed).first<std::tuple_size_v<FixedAffine>>(), tooLarge)) {
    return std::nullopt;
  }
  return fixed;
}

MatchTransform FixedToTransform(const FixedTransform& fixed) {
  MatchTransform pixel{};
  for (size_t i = 0; i < pixel.size(); ++i) pixel[i] = fixed[i] / kFixedScale[i];
  return pixel;
}

std::optional<FixedTransform> MakeInverseFixedTransform(Size source, Size target,
                                                        const MatchTransform& normalised) {
  const auto inverse = InvertTransform(TransformToPixel(source, target, normalised));
  if (!inverse) return std::nullopt;
  return MakeFixedTransform(*inverse);
}

PixelPosition MapPointAffine(PixelPosition p, const AffineTransform& t) {
  const Vec2 mapped = MapPointAffineExact(p, t);
  return {Truncate(mapped.x + 0.5), Truncate(mapped.y + 0.5)};
}

std::optional<PixelPosition> MapPointProjective(PixelPosition p, const MatchTransform& t) {
  const double w = t[6] * p.x + t[7] * p.y + t[8];
  if (w == 0) return std::nullopt;
  const Vec2 mapped = MapPointAffineExact(p, AffinePart(t));
  return PixelPosition{Truncate(mapped.x / w + 0.5), Truncate(mapped.y / w + 0.5)};
}

std::optional<PixelPosition> ApplyFixedTransform(PixelPosition p, const FixedTransform& q) {
  const auto row = [&](size_t r) {
    // The first two rows come out × 1024 but the third × 262144; the further factor of 256 in
    // `coordinate` evens that out, and 64 bits leave room for it.
    return int64_t{q[3 * r]} * p.x + int64_t{q[3 * r + 1]} * p.y + int64_t{q[3 * r + 2]} * kFixedQuarter;
  };
  const int64_t denominator = row(2);
  if (denominator == 0) return std::nullopt;
  const int64_t half = std::abs(denominator) / 2;
  const auto coordinate = [&](size_t r) {
    const int64_t numerator = row(r) * kFixedQuarter;
    // Division truncates, so half the denominator is added away from zero first: x = 10 shifted by
    // 0.5 gives (2752512 + 131072) / 262144 = 11.
    const int64_t quotient = (numerator >= 0 ? numerator + half : numerator - half) / denominator;
    // A denominator near zero can push the quotient beyond an `int`.
    return Clip<int>(quotient);
  };
  return PixelPosition{coordinate(0), coordinate(1)};
}

}  // namespace kel
