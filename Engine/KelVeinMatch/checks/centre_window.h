// Cutting the middle out of an image.
#pragma once

#include "base/plane.h"

namespace kel {

/// An image in the module's memory.
using ModuleImage = Plane<uint8_t, ModuleMemory>;

/// A copy of the centred `window`, which must fit; an odd margin leaves its extra pixel right and below.
ModuleImage CropCentre(ImageView image, Size window);

}  // namespace kel
