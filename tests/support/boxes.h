#pragma once

#include <algorithm>

#include "base/plane.h"

namespace kel::test {

/// `image` with a box, which lies inside it, painted over.
inline Image WithBox(Image image, const Box& box, uint8_t value = kMaskSet) {
  for (int y = box.y; y < box.y + box.height; ++y)
    std::ranges::fill(image.Row(y).subspan(box.x, box.width), value);
  return image;
}

}  // namespace kel::test
