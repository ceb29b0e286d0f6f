#include "capture/veins/recursive_smoothing.h"

#include <algorithm>
#include <array>
#include <cstddef>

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

/// `back` is the distance from a sample to the previous one of its column. Single products overflow 32 bits
/// but their sum does not, so arithmetic modulo 2^32 is exact.
void FilterRow(std::span<int32_t> row, ptrdiff_t back) {
  for (int32_t& sample : row) {
    uint32_t sum = (1U << (kCoefficientShift - 1)) + kInputWeight * static_cast<uint32_t>(sample);
    for (int k = 0; k < kOrder; ++k) {
      sum += static_cast<uint32_t>(kFeedbackWeights[k]) * static_cast<uint32_t>((&sample)[(k + 1) * back]);
    }
    sample = static_cast<int32_t>(sum) >> kCoefficientShift;
  }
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
