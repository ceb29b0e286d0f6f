#include "geometry/beams/beam_line.h"

#include "base/numeric.h"

namespace kel {

std::optional<BeamImageLine> ProjectBeamLine(double focal, const Beam& beam) {
  const Vec2 vanishingPoint = focal * (beam.direction.Xy() / beam.direction.z);
  const Vec2 parallax = focal * beam.origin.Xy() - beam.origin.z * vanishingPoint;
  if (!(SquaredNorm(parallax) > 0)) return std::nullopt;
  return BeamImageLine{vanishingPoint, parallax};
}

std::optional<BeamLinePosition> ProjectPointOnBeamLine(const BeamImageLine& line, Vec2 point) {
  const Vec2 offset = point - line.vanishingPoint;
  const double along = DotN(line.parallax, offset);
  if (!(along > 0)) return std::nullopt;
  const double squaredParallax = SquaredNorm(line.parallax);
  return BeamLinePosition{.squaredDistance = Square(Cross2(offset, line.parallax)) / squaredParallax,
                          .depth = squaredParallax / along};
}

}  // namespace kel
