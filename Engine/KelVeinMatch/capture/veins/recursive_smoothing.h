#pragma once

#include <cstdint>

#include "base/plane.h"

namespace kel {

/// The fractional bits of a smoothed grey level.
inline constexpr int kSmoothedFractionBits = 12;

/// Smooths a rectangle of the image, which must lie inside it and not be empty, with a fifth-order recursive
/// approximation of a Gaussian of σ = 4. The cost per pixel does not depend on σ. The result has the size of
/// the rectangle, in fixed point; the rectangle's border pixels are taken to continue outwards.
Plane<int32_t> RecursiveSmooth(ImageView image, Box rectangle);

}  // namespace kel
