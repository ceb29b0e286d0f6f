/*
 * Adds up coordinates and pixel counts for each label in one pass; a label that does not occur
 * keeps area 0, so check before dividing.
 */
#include "checks/label_sums.h"

namespace kel {

std::array<LabelSum, kLabelValues> SumLabelCoordinates(ImageView labels) {
  std::array<LabelSum, kLabelValues> sums{};
  for (int y = 0; y < labels.Height(); ++y) {
    for (int x = 0; x < labels.Width(); ++x) {
      if (labels(x, y) == 0) continue;
      LabelSum& sum = sums[labels(x, y)];
      sum.x += x;
      sum.y += y;
      ++sum.area;
    }
  }
  return sums;
}

}  // namespace kel
