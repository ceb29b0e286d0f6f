/*
 * Finds dark lines at half size by using the Hessian twice. Its larger eigenvalue first fills a
 * grey map, which a chain of filters cleans; the same derivatives then give each surviving pixel
 * its direction, with the cleaned level as its strength. One `HessianRegion` serves both passes,
 * so its boxes, mask and derivatives must all be on the half-size grid.
 */
#include "capture/veins/line_map.h"

#include <span>

#include "base/bytes.h"
#include "base/numeric.h"
#include "capture/veins/directional_top_hat.h"
#include "capture/veins/hessian_pair.h"
#include "capture/veins/hessian_region.h"
#include "capture/veins/map_filters.h"
#include "imaging/grey_levels.h"

namespace kel {
namespace {

constexpr SourceFile kFile{70};

/// Map levels per unit of curvature.
constexpr double kEigenvalueGain = 256;

// Halves the edges, not the width, so that a box inside another stays inside it. A box at 3 with
// width 5 spans 3 to 8 and becomes 1 to 4, width 3, where halving the width would give 2.
Box Halve(Box box) {
  const int left = box.x / 2;
  const int top = box.y / 2;
  return {left, top, (box.x + box.width) / 2 - left, (box.y + box.height) / 2 - top};
}

/// The derivatives are sampled from the rectangle's corner, which must therefore lie on the half-size grid.
Box StartOnEvenPixel(Box box) {
  // Only the left and top edges move: x = 7 with width 10 becomes x = 6 with width 11, and both
  // end at 17.
  return {box.x - box.x % 2, box.y - box.y % 2, box.width + box.x % 2, box.height + box.y % 2};
}

uint8_t EigenvalueLevel(Hessian hessian) {
  // Half of trace plus gap is the larger eigenvalue, positive across a dark line. Adding 0.5
  // rounds to the nearest level: 0.1 gives 26.1 and so 26, while 1.0 gives 256.5 and saturates at
  // 255. Negative values end at 0.
  const double larger = (hessian.Trace() + hessian.EigenvalueGap()) / 2;
  return Truncate<uint8_t>(kEigenvalueGain * larger + 0.5);
}

/// `EigenvalueLevel` for each of a row of derivatives.
void CalcEigenvalueLevels(std::span<const FixedHessian> derivatives, std::span<uint8_t> levels) {
  size_t i = 0;
#if defined(__SSE2__)
  // Two at a time, with the same operations in the same order. Clamping before truncation saturates like
  // `Truncate` on values that are never NaN.
  for (; i + 2 <= derivatives.size(); i += 2) {
    const HessianPair hessian(&derivatives[i]);
    const __m128d larger = _mm_div_pd(_mm_add_pd(hessian.Trace(), hessian.gap), _mm_set1_pd(2));
    const __m128d level = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(kEigenvalueGain), larger), _mm_set1_pd(0.5));
    const __m128d clamped = _mm_min_pd(_mm_max_pd(level, _mm_setzero_pd()), _mm_set1_pd(kMaxGrey));
    const __m128i truncated = _mm_cvttpd_epi32(clamped);
    levels[i] = static_cast<uint8_t>(_mm_cvtsi128_si32(truncated));
    // The conversion leaves two 32-bit integers side by side, so a shift by 4 bytes brings down
    // the second.
    levels[i + 1] = static_cast<uint8_t>(_mm_cvtsi128_si32(_mm_srli_si128(truncated, 4)));
  }
#endif
  // Takes the last pixel of an odd row, or the whole row without SSE2. Both paths must give equal
  // levels, or a pixel's result would depend on its position and the platform.
  for (; i < derivatives.size(); ++i) levels[i] = EigenvalueLevel(FixedToDouble(derivatives[i]));
}

Image CalcEigenvalueMap(const HessianRegion& region) {
  Image map(region.size);
  region.ForEachRow([&](int x, int y, std::span<const FixedHessian> derivatives) {
    const std::span<uint8_t> levels = map.Row(y).subspan(x, derivatives.size());
    CalcEigenvalueLevels(derivatives, levels);
    if (region.mask.Empty()) return;
    const ByteView mask = region.mask.Row(y).subspan(x, levels.size());
    // The mask is applied afterwards, so that the row above can be computed in pairs without gaps.
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = mask[i] != 0 ? levels[i] : uint8_t{0};
  });
  return map;
}

LineField OrientFieldFromHessian(ImageView strength, const HessianRegion& region) {
  LineField field(region.size);
  region.ForEachPixel([&](int x, int y, Hessian hessian) {
    if (strength(x, y) == 0) return;
    const double gap = hessian.EigenvalueGap();
    // Equal eigenvalues have no preferred direction, so such a pixel stays without a line even if
    // the map has a level there.
    if (gap != 0) field(x, y) = hessian.Line(strength(x, y), gap);
  });
  return field;
}

}  // namespace

std::optional<LineField> ExtractHalfScaleLineMap(ImageView image, Box rectangle, ImageView halfMask,
                                                 double scale, DerivativeVariant variant,
                                                 ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (!IsFilterInput(image, scale)) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  const auto clipped = ClipLineRect(rectangle, image.GetSize(), 0);
  if (!clipped) return Fail(kFile, ErrorCode::kNotPossible, error);

  // The margin gives the smoothing real pixels around the rectangle. This box stays in full-size
  // pixels for `CalcSecondDerivativesHalf`, while the region stores its halved form, from which
  // the derivatives are indexed.
  const Box extended = StartOnEvenPixel(*ClipLineRect(*clipped, image.GetSize(), kSmoothingMargin));
  const HessianRegion region{.size = {image.Width() / 2, image.Height() / 2},
                             .rectangle = Halve(*clipped),
                             .mask = halfMask,
                             .extended = Halve(extended),
                             .derivatives = CalcSecondDerivativesHalf(image, extended, variant)};

  Image map = CalcEigenvalueMap(region);
  // The top hat comes before the threshold, so that wide bright areas are gone when the strongest
  // levels are chosen.
  map = DirectionalTopHat(map);
  map = ThresholdByPercentile(map, halfMask);
  map = SmoothBinomial3(map);
  map = SharpenCentre3(map);
  // The filters run over the whole map and may leave levels outside the rectangle or mask. Only
  // pixels inside both are visited here, so those levels never become lines.
  return OrientFieldFromHessian(map, region);
}

}  // namespace kel
