/*
 * Places four beams at the corners of a square and flattens them into the calibration array.
 */
#include "palm_renderer/beams.h"

namespace palm {

Beams MakeBeams(double divergence) {
  constexpr double kOffset = 15;
  constexpr std::array<Point, 4> kCorners{{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};
  // Each corner lies √2 from the centre, so dividing by √2 keeps the direction at unit length: 2 ·
  // lean² + cos² = 1.
  const double lean = std::sin(Radians(divergence)) / std::numbers::sqrt2;
  Beams beams;
  for (size_t i = 0; i < beams.size(); ++i) {
    const auto [x, y] = kCorners[i];
    beams[i].origin = {kOffset * x, kOffset * y, 0};
    beams[i].direction = {lean * x, lean * y, std::cos(Radians(divergence))};
  }
  return beams;
}

std::array<double, 25> Calibration(const Beams& beams) {
  // The beam count comes first; 4 beams of 6 numbers fill the other 24 places.
  std::array<double, 25> values{static_cast<double>(beams.size())};
  size_t next = 1;
  for (const Beam& beam : beams) {
    for (const Vector3& vector : {beam.origin, beam.direction}) {
      for (const double value : {vector.x, vector.y, vector.z}) values[next++] = value;
    }
  }
  return values;
}

}  // namespace palm
