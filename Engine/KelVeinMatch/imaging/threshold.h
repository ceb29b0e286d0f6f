// Grey-level tests that turn an image into a mask.
#pragma once

#include "base/plane.h"

namespace kel {

enum class Comparison { kAtLeast, kBelow, kEqual, kDifferent };

/// Which grey values take part in an operation. The default selects the set pixels of a mask.
struct LevelTest {
  Comparison comparison = Comparison::kAtLeast;
  int level = 1;
};

/// The mask of the pixels that pass the test.
Image SelectPixels(ImageView image, LevelTest test);

/// The mask of the pixels that are at least `threshold`.
Image ThresholdImage(ImageView image, int threshold);

/// The same, limited to the set pixels of `mask`, which has the image's size.
Image ThresholdImageMasked(ImageView image, ImageView mask, int threshold);

/// Clears every pixel of `image` at which `mask`, of the same size, is clear.
void ClearOutsideMask(MutableImageView image, ImageView mask);

/// How many pixels of a mask are set.
int CountSetPixels(ImageView mask);

}  // namespace kel
