// Local grey-level variation: low on smooth skin, high on edges and creases.
#pragma once

#include "base/plane.h"

namespace kel {

/// The usual share of a quadrant's samples that may be rougher than its noise level.
inline constexpr double kNoiseLevelShare = 0.1;

/// For every pixel set in `mask`, how many of the 37 pixels of the disc around it differ from it by more than
/// the noise, less an allowance of 12: 0 to 24. Elsewhere 0. The noise is estimated per image quadrant and
/// interpolated between them. An image with a side below 2 has no texture.
Image CalcTextureMap(ImageView image, ImageView mask, double noiseLevelShare = kNoiseLevelShare);

}  // namespace kel
