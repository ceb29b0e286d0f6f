#include "imaging/morphology.h"

#include <algorithm>
#include <functional>

#include "imaging/threshold.h"

namespace kel {
namespace {

/// Combines every pixel with its 3 × 3 neighbourhood, first down the columns and then along the rows. At the
/// border the pixel itself stands in for its missing neighbour.
template <typename Combine>
Image CombineNeighbours(ImageView mask, int passes, Combine combine) {
  if (passes < 1 || mask.Empty()) return Image(mask);
  const int width = mask.Width();
  const int height = mask.Height();
  Image current = SelectPixels(mask, {});
  Image next(mask.GetSize());
  EngineVector<uint8_t> paddedRow(width + 2);
  const std::span<uint8_t> columns = paddedRow;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < height; ++y) {
      const auto above = current.Row(std::max(y - 1, 0));
      const auto row = current.Row(y);
      const auto below = current.Row(std::min(y + 1, height - 1));
      for (int x = 0; x < width; ++x) columns[x + 1] = combine(combine(above[x], row[x]), below[x]);
      columns[0] = columns[1];
      columns[width + 1] = columns[width];
      const auto out = next.Row(y);
      for (int x = 0; x < width; ++x) out[x] = combine(combine(columns[x], columns[x + 1]), columns[x + 2]);
    }
    std::swap(current, next);
  }
  return current;
}

}  // namespace

Image DilateMask(ImageView mask, int passes) {
  return CombineNeighbours(mask, passes, std::bit_or<uint8_t>());
}

Image ErodeMask(ImageView mask, int passes) {
  return CombineNeighbours(mask, passes, std::bit_and<uint8_t>());
}

}  // namespace kel
