#include "capture/veins/recursive_smoothing.h"

#include <algorithm>
#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "capture/veins/plane_layout.h"

namespace kel {
namespace {

constexpr int kOrder = 5;
constexpr int kCoefficientShift = 10;

/// The weight of the input, and of the five previous outputs. Together they make 2^10, so that a constant
/// passes unchanged.
constexpr int32_t kInputWeight = 10;
constexpr std::array<int32_t, kOrder> kFeedbackWeights = {3512, -5027, 3751, -1458, 236};

/// Each output depends on the one before it, so a single line cannot be filtered in parallel. All columns of
/// a plane are therefore filtered together, row by row, which reads memory in order and vectorises. The plane
/// has `kOrder` extra rows at the top and at the bottom for the filter to start from.
using PaddedRows = Plane<int32_t>;

PaddedRows MakePaddedRows(Size size) { return PaddedRows({size.width, size.height + 2 * kOrder}); }

/// The rounding bias, and the sum of the weights times 2^15, which `FilterFourColumns` takes off its products
/// of low halves and adds back.
constexpr uint32_t kBias = 1U << (kCoefficientShift - 1);
constexpr uint32_t kLowHalfOffset = (1U << kCoefficientShift) << 15;

/// One output from its input `sample` and the previous outputs, `back` apart. Single products overflow 32
/// bits but their sum does not, so arithmetic modulo 2^32 is exact.
int32_t FilterSample(const int32_t* sample, ptrdiff_t back) {
  uint32_t sum = kBias + kInputWeight * static_cast<uint32_t>(*sample);
  for (int k = 0; k < kOrder; ++k) {
    sum += static_cast<uint32_t>(kFeedbackWeights[k]) * static_cast<uint32_t>(sample[(k + 1) * back]);
  }
  return static_cast<int32_t>(sum) >> kCoefficientShift;
}

#if defined(__SSE2__)
/// The same for four neighbouring columns. Without a 32-bit vector multiply, each sample v is split into
/// halves, v = 2^16 h + l, and w v = 2^16 (w h mod 2^16) + w l modulo 2^32. The products w h come from a
/// 16-bit multiply. The products w l come from a 16-bit multiply-add, which reads l as signed: flipping
/// its top bit gives l - 2^15, and those products with their sum stay within 31 bits and a sign.
void FilterFourColumns(int32_t* sample, ptrdiff_t back) {
  const __m128i flip = _mm_set1_epi32(0x8000);
  __m128i lowSum = _mm_set1_epi32(static_cast<int32_t>(kBias + kLowHalfOffset));
  __m128i highSum = _mm_setzero_si128();
  const auto add = [&](const int32_t* at, int32_t weight) {
    const __m128i halves = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), flip);
    lowSum = _mm_add_epi32(lowSum, _mm_madd_epi16(halves, _mm_set1_epi32(weight & 0xFFFF)));
    highSum = _mm_add_epi16(highSum, _mm_mullo_epi16(halves, _mm_set1_epi32(weight * 0x10000)));
  };
  add(sample, kInputWeight);
  for (int k = 0; k < kOrder; ++k) add(sample + (k + 1) * back, kFeedbackWeights[k]);
  const __m128i sum = _mm_add_epi32(lowSum, highSum);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sample), _mm_srai_epi32(sum, kCoefficientShift));
}
#endif

/// `back` is the distance from a sample to the previous one of its column.
void FilterRow(std::span<int32_t> row, ptrdiff_t back) {
  size_t x = 0;
#if defined(__SSE2__)
  for (; x + 4 <= row.size(); x += 4) FilterFourColumns(&row[x], back);
#endif
  for (; x < row.size(); ++x) row[x] = FilterSample(&row[x], back);
}

/// Filters the rows from `first` to `last`, upwards or downwards, as if `first` had always been the input.
void FilterRows(PaddedRows& rows, int first, int last, int step) {
  for (int k = 1; k <= kOrder; ++k) std::ranges::copy(rows.Row(first), rows.Row(first - k * step).begin());
  for (int y = first; y != last + step; y += step) FilterRow(rows.Row(y), -step * rows.Width());
}

/// The backward pass cancels the delay of the forward one.
void SmoothColumns(PaddedRows& rows) {
  const int top = kOrder;
  const int bottom = rows.Height() - kOrder - 1;
  FilterRows(rows, top, bottom, 1);
  FilterRows(rows, bottom, top, -1);
}

PlaneView<int32_t> WithoutPadding(PaddedRows& rows) {
  return {rows.Row(kOrder).data(), {rows.Width(), rows.Height() - 2 * kOrder}};
}

}  // namespace

Plane<int32_t> RecursiveSmooth(ImageView image, Box rectangle) {
  PaddedRows upright = MakePaddedRows({rectangle.width, rectangle.height});
  for (int y = 0; y < rectangle.height; ++y) {
    std::ranges::transform(image.Row(rectangle.y + y).subspan(rectangle.x, rectangle.width),
                           upright.Row(kOrder + y).begin(),
                           [](int32_t grey) { return grey << kSmoothedFractionBits; });
  }
  SmoothColumns(upright);

  PaddedRows turned = MakePaddedRows({rectangle.height, rectangle.width});
  Transpose<int32_t>(WithoutPadding(upright), WithoutPadding(turned));
  SmoothColumns(turned);

  Plane<int32_t> smoothed({rectangle.width, rectangle.height});
  Transpose<int32_t>(WithoutPadding(turned), smoothed);
  return smoothed;
}

}  // namespace kel
