#pragma once

#include <utility>
#include <vector>

#include "base/plane.h"

namespace kel::test {

enum class Neighbours { kFour, kEight };

struct Regions {
  Plane<int> labels;  ///< From 1; 0 on the other pixels.
  int count = 0;
};

/// Labels the regions of the nonzero pixels, or with `set` false those of the zero pixels.
inline Regions FloodFill(ImageView image, bool set, Neighbours neighbours) {
  Regions regions{Plane<int>(image.GetSize())};
  std::vector<std::pair<int, int>> open;
  const auto reach = [&](int x, int y, int label) {
    if (!image.Contains(x, y) || (image(x, y) != 0) != set || regions.labels(x, y) != 0) return false;
    regions.labels(x, y) = label;
    open.emplace_back(x, y);
    return true;
  };
  for (int i = 0; i < image.Width() * image.Height(); ++i) {
    if (reach(i % image.Width(), i / image.Width(), regions.count + 1)) ++regions.count;
    while (!open.empty()) {
      const auto [x, y] = open.back();
      open.pop_back();
      for (int k = 0; k < 9; ++k) {
        if (neighbours == Neighbours::kEight || k % 2 == 1)
          reach(x + k % 3 - 1, y + k / 3 - 1, regions.count);
      }
    }
  }
  return regions;
}

}  // namespace kel::test
