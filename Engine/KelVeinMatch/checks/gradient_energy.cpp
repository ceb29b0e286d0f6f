/*
 * Computes the squared gradient at each masked pixel with one of four operators. The outermost
 * rows and columns are skipped for all of them, since the 3 × 3 operators read every neighbour.
 */
#include "checks/gradient_energy.h"

#include "base/numeric.h"

namespace kel {
namespace {

int EnergyAt(ImageView image, int x, int y, GradientOperator gradient) {
  const auto at = [&](int dx, int dy) -> int { return image(x + dx, y + dy); };
  if (gradient == GradientOperator::kDifference) {
    return Square(at(1, 0) - at(0, 0)) + Square(at(0, 1) - at(0, 0));
  }
  if (gradient == GradientOperator::kRoberts) {
    return Square(at(0, 0) - at(1, 1)) + Square(at(1, 0) - at(0, 1));
  }

  // Sobel weights the middle row and column twice, Prewitt once. A vertical edge from 10 to 20
  // gives gx = 40 and energy 1600 with Sobel, 30 and 900 with Prewitt.
  const int middle = gradient == GradientOperator::kSobel ? 2 : 1;
  const int gx = at(1, -1) - at(-1, -1) + middle * (at(1, 0) - at(-1, 0)) + at(1, 1) - at(-1, 1);
  const int gy = at(-1, 1) - at(-1, -1) + middle * (at(0, 1) - at(0, -1)) + at(1, 1) - at(1, -1);
  return Square(gx) + Square(gy);
}

}  // namespace

EnergyPlane CalcGradientEnergy(ImageView image, ImageView mask, GradientOperator gradient) {
  EnergyPlane energy(image.GetSize());
  for (int y = 1; y + 1 < image.Height(); ++y) {
    for (int x = 1; x + 1 < image.Width(); ++x) {
      if (mask(x, y) != 0) energy(x, y) = EnergyAt(image, x, y, gradient);
    }
  }
  return energy;
}

}  // namespace kel
