/*
 * Turns second derivatives of the image into line directions through the eigenvalues of each
 * pixel's Hessian. Both entry points first build the same region, which clips the rectangle and
 * holds the derivatives, and then walk it. One walk writes doubled-angle vectors for dark lines,
 * row by row and in pairs where SSE2 exists. The other writes an eigenvalue and a plain angle per
 * pixel, for dark and bright lines alike. Pixels that a walk passes over keep the initial value of
 * their plane.
 */
#include "capture/veins/direction_field.h"

#include <cmath>
#include <cstddef>
#include <optional>
#include <span>

#include "base/bytes.h"
#include "capture/veins/hessian_pair.h"
#include "capture/veins/hessian_region.h"

namespace kel {
namespace {

constexpr SourceFile kFile{80};

std::optional<HessianRegion> CalcFullDerivatives(ImageView image, Box rectangle, ImageView mask, double scale,
                                                 ErrorRecord& error) {
  const auto clipped = ClipLineRect(rectangle, image.GetSize(), 0);
  if (!IsFilterInput(image, scale) || !clipped) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  // Derivatives are computed on a wider box than the one reported, so that smoothing near the
  // rectangle's edge can draw on real neighbours. The dereference relies on the first clip having
  // succeeded.
  const Box extended = *ClipLineRect(*clipped, image.GetSize(), kSmoothingMargin);
  return HessianRegion{.size = image.GetSize(),
                       .rectangle = *clipped,
                       .mask = mask,
                       .extended = extended,
                       .derivatives = CalcSecondDerivatives(image, extended)};
}

/// The line of a pixel where the larger eigenvalue dominates; else nothing.
std::optional<LineVector> DominantLine(Hessian hessian) {
  const double gap = hessian.EigenvalueGap();
  const double larger = (hessian.Trace() + gap) / 2;
  const double smaller = (hessian.Trace() - gap) / 2;
  // The comparison holds only for a positive trace, hence for dark lines. Trace 10 and gap 6 give
  // 8 and 2, which is a line; trace -2 and gap 6 give 2 and -4, which is none.
  if (gap != 0 && larger > std::abs(smaller)) return hessian.Line(larger, gap);
  return std::nullopt;
}

/// `DominantLine` for each pixel of a row that the mask holds, or each pixel if it is empty.
void SetDominantLines(std::span<const FixedHessian> derivatives, ByteView mask, std::span<LineVector> lines) {
  const auto held = [&](size_t i) { return mask.empty() || mask[i] != 0; };
  size_t i = 0;
#if defined(__SSE2__)
  // One 16-byte store writes a vector's c and s together.
  static_assert(sizeof(LineVector) == 2 * sizeof(double) && offsetof(LineVector, s) == sizeof(double));
  // Two at a time, with the same operations in the same order. Where the gap is 0 it divides by 1 instead, so
  // that no pixel raises a division by zero that one at a time would not.
  const __m128d zero = _mm_setzero_pd();
  const __m128d two = _mm_set1_pd(2);
  // The index outlives this loop, so the scalar loop finishes the row: of 7 pixels, three pairs
  // are done here and the last one there. Without SSE2 it does them all.
  for (; i + 2 <= derivatives.size(); i += 2) {
    const HessianPair hessian(&derivatives[i]);
    const __m128d larger = _mm_div_pd(_mm_add_pd(hessian.Trace(), hessian.gap), two);
    const __m128d smaller = _mm_div_pd(_mm_sub_pd(hessian.Trace(), hessian.gap), two);
    const __m128d flat = _mm_cmpeq_pd(hessian.gap, zero);
    // Clearing the sign bit gives the absolute value.
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), smaller);
    // Bit 0 stands for pixel i and bit 1 for pixel i + 1.
    const int dominant = _mm_movemask_pd(_mm_andnot_pd(flat, _mm_cmpgt_pd(larger, magnitude)));
    if (dominant == 0) continue;
    const __m128d gap = _mm_or_pd(_mm_and_pd(flat, _mm_set1_pd(1)), _mm_andnot_pd(flat, hessian.gap));
    // The vector has twice the line's angle and the larger eigenvalue as its length. With xx = 6
    // and yy = xy = 0, gap and eigenvalue are 6, so c = -6 and s = 0: a doubled angle of 180
    // degrees, which is a vertical line.
    const __m128d c = _mm_div_pd(_mm_mul_pd(_mm_sub_pd(hessian.yy, hessian.xx), larger), gap);
    const __m128d s = _mm_div_pd(_mm_mul_pd(_mm_mul_pd(_mm_set1_pd(-2), hessian.xy), larger), gap);
    // The mask is tested per pixel, as a pair may straddle its edge.
    if ((dominant & 1) != 0 && held(i)) _mm_storeu_pd(&lines[i].c, _mm_unpacklo_pd(c, s));
    if ((dominant & 2) != 0 && held(i + 1)) _mm_storeu_pd(&lines[i + 1].c, _mm_unpackhi_pd(c, s));
  }
#endif
  for (; i < derivatives.size(); ++i) {
    if (!held(i)) continue;
    if (const auto line = DominantLine(FixedToDouble(derivatives[i]))) lines[i] = *line;
  }
}

LineField FieldFromEigen(const HessianRegion& region) {
  LineField field(region.size);
  region.ForEachRow([&](int x, int y, std::span<const FixedHessian> derivatives) {
    // An absent mask must stay an empty view, which the row function reads as "hold every pixel".
    // Otherwise mask, derivatives and output all start at column x and share one index.
    const ByteView mask =
        region.mask.Empty() ? ByteView() : region.mask.Row(y).subspan(x, derivatives.size());
    SetDominantLines(derivatives, mask, field.Row(y).subspan(x, derivatives.size()));
  });
  return field;
}

HessianEigen EigenValueAndAngle(const HessianRegion& region) {
  HessianEigen eigen{Plane<double>(region.size), Plane<double>(region.size)};
  region.ForEachPixel([&](int x, int y, Hessian hessian) {
    const double gap = hessian.EigenvalueGap();
    const double larger = (hessian.Trace() + gap) / 2;
    const double smaller = (hessian.Trace() - gap) / 2;
    // A tie counts as dark: 3 and -3 store 3, whereas 2 and -4 store -4.
    const bool dark = std::abs(larger) >= std::abs(smaller);
    eigen.eigenvalue(x, y) = dark ? larger : smaller;
    // Equal eigenvalues favour no direction. The eigenvalue is already stored, and the angle stays
    // 0.
    if (gap == 0) return;
    // The other eigenvector is perpendicular, which negates a doubled-angle vector.
    const LineVector line = hessian.Line(dark ? 1 : -1, gap);
    // Halving undoes the doubled angle and brings the result into -π/2 to π/2; c = 0 with s = 1
    // gives π/4. The vector's length does not matter here, hence the strength of 1 or -1 above.
    eigen.angle(x, y) = std::atan2(line.s, line.c) / 2;
  });
  return eigen;
}

}  // namespace

std::optional<LineField> CalcHessianDirection(ImageView image, Box rectangle, ImageView mask, double scale,
                                              ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const auto region = CalcFullDerivatives(image, rectangle, mask, scale, error);
  // The error was recorded where the arguments were checked, so it is only passed on.
  if (!region) return kFailed;
  return FieldFromEigen(*region);
}

std::optional<HessianEigen> CalcHessianEigen(ImageView image, Box rectangle, ImageView mask, double scale,
                                             ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const auto region = CalcFullDerivatives(image, rectangle, mask, scale, error);
  if (!region) return kFailed;
  return EigenValueAndAngle(*region);
}

}  // namespace kel
