// Brightens a dim capture so that the later stages, whose thresholds are fixed, can work on it.
#pragma once

#include "base/plane.h"

namespace kel {

/// Scales the image so that its brightest pixel is 128, but never down, and up by at most 16 times.
void NormaliseImage(MutableImageView image);

/// Subtracts the ambient light from `lit` and normalises it; `ambient`, of the same size, becomes black.
void NormaliseImagePair(MutableImageView lit, MutableImageView ambient);

}  // namespace kel
