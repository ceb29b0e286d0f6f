// Test images given by a formula.
#pragma once

#include "base/numeric.h"
#include "base/plane.h"

namespace kel::test {

inline constexpr Size kCaptureSize{640, 480};

/// The image whose pixel (x, y) is `grey(x, y)`, rounded.
template <typename Grey>
Image Paint(Size size, Grey grey) {
  Image image(size);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) image(x, y) = Round<uint8_t>(grey(x, y));
  }
  return image;
}

/// Fills the square of side 2 · `reach` + 1 around a pixel.
inline void PaintSquare(Image& image, int centreX, int centreY, int reach, uint8_t grey) {
  for (int y = centreY - reach; y <= centreY + reach; ++y) {
    for (int x = centreX - reach; x <= centreX + reach; ++x) image(x, y) = grey;
  }
}

}  // namespace kel::test
