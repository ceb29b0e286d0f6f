// Rearrangements of a plane that let a filter run without edge cases or strides.
#pragma once

#include <algorithm>

#include "base/plane.h"

namespace kel {

/// Writes the rows of `source` as the columns of `target`, which has its width and height exchanged.
template <typename T>
void Transpose(PlaneView<const T> source, PlaneView<T> target) {
  for (int x = 0; x < source.Width(); ++x) {
    for (int y = 0; y < source.Height(); ++y) target(y, x) = source(x, y);
  }
}

/// A copy of the image inside a border of zeros one pixel wide.
inline Image PadImage(ImageView image) {
  Image padded({image.Width() + 2, image.Height() + 2});
  for (int y = 0; y < image.Height(); ++y) std::ranges::copy(image.Row(y), padded.Row(y + 1).begin() + 1);
  return padded;
}

}  // namespace kel
