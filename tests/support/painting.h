// Grey scenes given by a formula, which stand in for captures.
#pragma once

#include "base/numeric.h"
#include "base/plane.h"
#include "support/images.h"

namespace kel::test {

inline constexpr Size kCaptureSize{640, 480};

/// The image whose pixel (x, y) is `grey(x, y)`, rounded.
template <typename Grey>
Image Paint(Size size, Grey grey) {
  return MakePlane(size, [&](int x, int y) { return Round<uint8_t>(grey(x, y)); });
}

/// Fills the square of side 2 · `reach` + 1 around a pixel.
inline void PaintSquare(Image& image, int centreX, int centreY, int reach, uint8_t grey) {
  FillBox(image, {centreX - reach, centreY - reach, 2 * reach + 1, 2 * reach + 1}, grey);
}

}  // namespace kel::test
