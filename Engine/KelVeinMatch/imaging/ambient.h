#pragma once

#include "base/plane.h"

namespace kel {

/// What the sensor's own light adds to a scene: `lit` less `ambient`, not below 0. `ambient` has the size of
/// `lit`, or is empty and then counts as black.
Image SubtractAmbient(ImageView lit, ImageView ambient);

}  // namespace kel
