/*
 * Condenses a line-strength field into a smaller field, a two-level image or a single mean
 * strength, without changing the field itself.
 */
#include "capture/veins/line_field.h"

#include <algorithm>
#include <cmath>

namespace kel {
namespace {

// Picks a vector instead of averaging, since perpendicular lines would cancel: (5, 0) and (-5, 0)
// average to no line at all, while here the first one stays.
LineVector StrongestInBlock(LineFieldView field, int left, int top, int side) {
  LineVector strongest = field(left, top);
  double strongestSquared = strongest.SquaredStrength();
  for (int y = top; y < top + side; ++y) {
    for (int x = left; x < left + side; ++x) {
      const double squared = field(x, y).SquaredStrength();
      if (squared > strongestSquared) {
        strongest = field(x, y);
        strongestSquared = squared;
      }
    }
  }
  return strongest;
}

}  // namespace

// `factor` must be above 0. Remainders are dropped, so no block reaches past the field: at factor
// 4, a 10 × 9 field gives 2 × 2 and ignores its last two columns and last row.
LineField DecimateDirectionField(LineFieldView field, int factor) {
  LineField reduced({field.Width() / factor, field.Height() / factor});
  for (int y = 0; y < reduced.Height(); ++y) {
    for (int x = 0; x < reduced.Width(); ++x) {
      reduced(x, y) = StrongestInBlock(field, x * factor, y * factor, factor);
    }
  }
  return reduced;
}

Image MarkLinePixels(LineFieldView field) {
  Image lines(field.GetSize());
  std::ranges::transform(field.Pixels(), lines.Pixels().begin(),
                         [](LineVector line) { return static_cast<uint8_t>(line.IsLine()); });
  return lines;
}

double CalcLineStrengthRms(LineFieldView field, ImageView mask) {
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < mask.Pixels().size(); ++i) {
    // Masked pixels without a line still count and lower the result: strengths 3, 4, 0 and 0 give
    // sqrt(25 / 4) = 2.5.
    if (mask.Pixels()[i] == 0) continue;
    sum += field.Pixels()[i].SquaredStrength();
    ++count;
  }
  return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0;
}

}  // namespace kel
