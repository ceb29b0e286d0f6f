// Small images for tests: drawn in text, computed per pixel, painted with boxes, or random.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "base/plane.h"
#include "support/random.h"

namespace kel::test {

/// The plane whose pixel (x, y) is `pixel(x, y)`, computed in raster order.
template <typename T = uint8_t, typename Function>
Plane<T> MakePlane(Size size, Function pixel) {
  Plane<T> plane(size);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) plane(x, y) = static_cast<T>(pixel(x, y));
  }
  return plane;
}

/// The mask of the pixels at which `isSet(x, y)` holds.
template <typename Predicate>
Image MakeMask(Size size, Predicate isSet) {
  return MakePlane(size, [&](int x, int y) { return isSet(x, y) ? kMaskSet : 0; });
}

/// A mask from rows of text in which '#' is set, to `value`.
inline Image DrawMask(std::initializer_list<std::string_view> rows, uint8_t value = kMaskSet) {
  const Size size{static_cast<int>(rows.begin()->size()), static_cast<int>(rows.size())};
  return MakePlane(size, [&](int x, int y) { return rows.begin()[y][x] == '#' ? value : 0; });
}

/// Paints over a box, as far as it lies in the image.
inline void FillBox(MutableImageView image, const Box& box, uint8_t value = kMaskSet) {
  for (int y = box.y; y < box.y + box.height; ++y) {
    for (int x = box.x; x < box.x + box.width; ++x) {
      if (image.Contains(x, y)) image(x, y) = value;
    }
  }
}

/// The same on a copy.
inline Image WithBox(Image image, const Box& box, uint8_t value = kMaskSet) {
  FillBox(image, box, value);
  return image;
}

/// Each side from 1 to `longest`.
inline Size RandomSize(Random& random, int longest) {
  return {random.Int(1, longest), random.Int(1, longest)};
}

inline Image RandomImage(Random& random, Size size) {
  return MakePlane(size, [&](int, int) { return random.Byte(); });
}

/// A mask whose set pixels hold any nonzero value.
inline Image RandomMask(Random& random, Size size, double density) {
  return MakePlane(size, [&](int, int) { return random.Chance(density) ? random.Int(1, 255) : 0; });
}

}  // namespace kel::test
