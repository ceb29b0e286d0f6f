// The squared length of the grey-level gradient.
#pragma once

#include "base/plane.h"

namespace kel {

enum class GradientOperator {
  kDifference = 0,  ///< With the right and the lower neighbour.
  kRoberts = 1,
  kSobel = 2,
  kPrewitt = 3,
};

using EnergyPlane = Plane<int, ModuleMemory>;

/// Gx² + Gy² at the set pixels of `mask`, which has the image's size; 0 elsewhere and on the image border.
EnergyPlane CalcGradientEnergy(ImageView image, ImageView mask, GradientOperator gradient);

}  // namespace kel
