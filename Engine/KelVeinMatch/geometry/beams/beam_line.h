// A beam as the camera sees it: a straight line of ideal points, along which position tells depth.
#pragma once

#include <optional>

#include "base/small_matrix.h"
#include "geometry/camera/sensor_geometry.h"

namespace kel {

/// The beam's point at depth Z appears at the ideal point `vanishingPoint + parallax / Z`.
struct BeamImageLine {
  Vec2 vanishingPoint;
  Vec2 parallax;  ///< Never zero.
};

/// Where an ideal point lies relative to a beam's line.
struct BeamLinePosition {
  double squaredDistance = 0;  ///< From the line, in pixels².
  double depth = 0;            ///< Of the nearest point of the line, in millimetres.
};

/// The line of a beam; nothing for a beam through the optical centre, which the camera sees as a point.
std::optional<BeamImageLine> ProjectBeamLine(double focal, const Beam& beam);

/// Drops an ideal point onto the line; nothing at or beyond the vanishing point.
std::optional<BeamLinePosition> ProjectPointOnBeamLine(const BeamImageLine& line, Vec2 point);

}  // namespace kel
