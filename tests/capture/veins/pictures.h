/*
 * Builds small test images from rows of text and filled boxes. The first row of text sets the
 * width, so there must be one, and no row may be shorter.
 */
#pragma once

#include <cstring>
#include <initializer_list>

#include "base/plane.h"

namespace kel::test {

/// An image from rows of text: `value` for '#', 0 for anything else.
inline Image Picture(std::initializer_list<const char*> rows, uint8_t value = 1) {
  Image image({static_cast<int>(std::strlen(*rows.begin())), static_cast<int>(rows.size())});
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) image(x, y) = rows.begin()[y][x] == '#' ? value : 0;
  }
  return image;
}

// The box is not clipped, so it must lie inside the image.
inline void FillBox(Image& image, Box box, uint8_t value) {
  for (int y = box.y; y < box.y + box.height; ++y) {
    for (int x = box.x; x < box.x + box.width; ++x) image(x, y) = value;
  }
}

}  // namespace kel::test
