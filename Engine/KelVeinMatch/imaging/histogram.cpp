#include "imaging/histogram.h"

#include <algorithm>
#include <numeric>

#include "base/numeric.h"

namespace kel {

Box CentralHalf(Size size) {
  const int left = size.width / 4;
  const int top = size.height / 4;
  return {left, top, 3 * size.width / 4 - left, 3 * size.height / 4 - top};
}

Histogram CalcHistogram(ImageView image) { return CalcMaskedHistogram(image, {}); }

Histogram CalcRectHistogram(ImageView image, Box box) { return CalcMaskedRectHistogram(image, {}, box); }

Histogram CalcMaskedHistogram(ImageView image, ImageView mask) {
  return CalcMaskedRectHistogram(image, mask, {0, 0, image.Width(), image.Height()});
}

Histogram CalcMaskedRectHistogram(ImageView image, ImageView mask, Box box) {
  Histogram counts{};
  for (int y = box.y; y < box.y + box.height; ++y) {
    for (int x = box.x; x < box.x + box.width; ++x) {
      if (mask.Empty() || mask(x, y) != 0) ++counts[image(x, y)];
    }
  }
  return counts;
}

void CalcCumulative(std::span<uint32_t> counts) {
  std::partial_sum(counts.begin(), counts.end(), counts.begin());
}

void CalcUpperCumulative(std::span<uint32_t> counts) {
  std::partial_sum(counts.rbegin(), counts.rend(), counts.rbegin());
}

std::optional<int> FindLowerLevel(std::span<const uint32_t> cumulative, uint32_t count) {
  const auto level = std::ranges::lower_bound(cumulative, count);
  if (level == cumulative.end()) return std::nullopt;
  return static_cast<int>(level - cumulative.begin());
}

std::optional<int> FindUpperLevel(std::span<const uint32_t> upperCumulative, uint32_t count) {
  const auto beyond =
      std::ranges::partition_point(upperCumulative, [count](uint32_t n) { return n >= count; });
  if (beyond == upperCumulative.begin()) return std::nullopt;
  return static_cast<int>(beyond - upperCumulative.begin()) - 1;
}

int FindLowerShareLevel(std::span<const uint32_t> cumulative, double share) {
  const int highest = static_cast<int>(cumulative.size()) - 1;
  return FindLowerLevel(cumulative, Truncate<uint32_t>(share * cumulative.back())).value_or(highest);
}

int FindUpperShareLevel(std::span<const uint32_t> upperCumulative, double share) {
  return FindUpperLevel(upperCumulative, Truncate<uint32_t>(share * upperCumulative.front())).value_or(0);
}

}  // namespace kel
