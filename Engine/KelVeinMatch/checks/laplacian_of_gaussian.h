// The filter that answers to small dark spots.
#pragma once

#include <optional>

#include "base/plane.h"

namespace kel {

/// The Laplacian of the image smoothed with a Gaussian of `sigma` pixels: positive where the image is darker
/// than its surroundings. The image's edges are continued outwards. None unless `sigma` is positive and both
/// sides are at least twice the kernel's radius, trunc(6 · sigma + 1).
std::optional<Plane<double>> CalcLaplacianOfGaussian(ImageView image, double sigma);

}  // namespace kel
