#include "capture/veins/map_filters.h"

#include <algorithm>

#include "base/numeric.h"
#include "capture/veins/plane_layout.h"
#include "imaging/grey_levels.h"
#include "imaging/histogram.h"

namespace kel {
namespace {

/// The percentile of the values that are neither 0 nor saturated; `kMaxGrey` when there is none.
int FindPercentile(ImageView map, ImageView mask, double fraction) {
  Histogram counts = CalcMaskedHistogram(map, mask);
  counts.front() = counts.back() = 0;
  CalcCumulative(counts);
  const auto rank = Round<uint32_t>(fraction * counts.back());
  return FindLowerLevel(counts, rank + 1).value_or(kMaxGrey);
}

/// Maps each sample and the sums of its four direct and its four diagonal neighbours through `kernel`.
template <typename Kernel>
Image Filter3x3(ImageView map, Kernel kernel) {
  const Image padded = PadImage(map);
  Image filtered(map.GetSize());
  for (int y = 0; y < map.Height(); ++y) {
    const auto above = padded.Row(y);
    const auto row = padded.Row(y + 1);
    const auto below = padded.Row(y + 2);
    const auto out = filtered.Row(y);
    for (size_t x = 0; x < out.size(); ++x) {
      const int direct = above[x + 1] + row[x] + row[x + 2] + below[x + 1];
      const int diagonal = above[x] + above[x + 2] + below[x] + below[x + 2];
      out[x] = static_cast<uint8_t>(std::clamp(kernel(row[x + 1], direct, diagonal), 0, kMaxGrey));
    }
  }
  return filtered;
}

}  // namespace

Image ErodeSquare(ImageView mask, int size) {
  const int radius = size / 2;
  const int side = 2 * radius + 1;
  Image eroded(mask.GetSize());
  // Per column, in how many rows up to this one a run of a whole side ends there.
  EngineVector<int> fullRows(mask.Width());
  for (int y = 0; y < mask.Height(); ++y) {
    int run = 0;
    for (int x = 0; x < mask.Width(); ++x) {
      run = mask(x, y) != 0 ? run + 1 : 0;
      fullRows[x] = run >= side ? fullRows[x] + 1 : 0;
      if (fullRows[x] >= side) eroded(x - radius, y - radius) = kMaskSet;
    }
  }
  return eroded;
}

Image ThresholdByPercentile(ImageView map, ImageView mask, const PercentileThreshold& options) {
  const int level = FindPercentile(map, ErodeSquare(mask, options.erosionSize), options.fraction);
  const int threshold = Round(options.factor * level);
  Image kept(map.GetSize());
  std::ranges::transform(map.Pixels(), kept.Pixels().begin(),
                         [threshold](uint8_t value) { return value >= threshold ? value : uint8_t{0}; });
  return kept;
}

Image SmoothBinomial3(ImageView map) {
  return Filter3x3(map, [](int centre, int direct, int diagonal) {
    return (4 * centre + 2 * direct + diagonal + 8) >> 4;
  });
}

Image SharpenCentre3(ImageView map) {
  return Filter3x3(map, [](int centre, int direct, int diagonal) { return 8 * centre - direct - diagonal; });
}

}  // namespace kel
