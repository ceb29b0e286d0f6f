/*
 * Copies the centred window row by row into a new image; a margin of 5 pixels, for example, leaves
 * 2 on the left and 3 on the right.
 */
#include "checks/centre_window.h"

#include <algorithm>

namespace kel {

ModuleImage CropCentre(ImageView image, Size window) {
  const int left = (image.Width() - window.width) / 2;
  const int top = (image.Height() - window.height) / 2;
  ModuleImage crop(window);
  for (int y = 0; y < window.height; ++y) {
    std::ranges::copy(image.Row(top + y).subspan(left, window.width), crop.Row(y).begin());
  }
  return crop;
}

}  // namespace kel
