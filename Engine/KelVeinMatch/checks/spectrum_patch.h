// Preparing the patch whose spectrum is checked.
#pragma once

#include "base/plane.h"
#include "checks/centre_window.h"

namespace kel {

/// The middle of an image. With `quarterTurned` the window lies on its side and is turned upright,
/// anticlockwise. Black unless the image is larger than the patch in both directions, and holds that window.
ModuleImage ExtractCentrePatch(ImageView image, Size patch, bool quarterTurned);

/// The differences that are spread over 0 to 255. Both ends at 0 mean the range found in the images.
struct DifferenceWindow {
  int low = 0;
  int high = 0;
};

enum class DifferenceForm {
  kLitPixels,  ///< Pixels darker than 20 in either image stay black.
  kAllPixels,  ///< Every pixel is written, and the window ends at 128.
};

/// How much brighter `a` is than `b`, an image of the same size. Black for an empty window.
ModuleImage MakeDifferenceImage(ImageView a, ImageView b, DifferenceWindow window, DifferenceForm form);

/// The signed differences from −20 to 44 spread over 0 to 255, at the pixels of at least 20 in both images.
ModuleImage MakeShiftedDifferenceImage(ImageView a, ImageView b);

/// Replaces the upper half of a patch by the mirror image of the lower half.
void MirrorLowerHalf(MutableImageView patch);

/// Extends a patch, which must not be empty, to the right and downwards with mirror images of itself.
Plane<double, ModuleMemory> PadByMirroring(ImageView patch, Size size);

}  // namespace kel
