// From a beam's spot to the depth of the palm where the beam hits it.
#pragma once

#include <array>
#include <optional>

#include "base/error_record.h"
#include "base/small_matrix.h"
#include "geometry/beams/beam_spots.h"
#include "geometry/camera/sensor_geometry.h"

namespace kel {

/// Ordered by how much is known.
enum class DepthStatus {
  kNone = -1,
  kFromCentre = 0,   ///< The depth.
  kFromEllipse = 1,  ///< The depth, the tangent plane and the residual.
};

/// What one beam tells about the palm, in millimetres in the camera frame.
struct BeamDistance {
  DepthStatus status = DepthStatus::kNone;
  double depth = 0;  ///< The z coordinate of the point hit; 0 when not measured.
  Vec3 normal;       ///< The tangent plane there is normal·X = planeOffset.
  double planeOffset = 0;
  double beamResidual = 0;  ///< The radius that the beam must have to throw this spot.

  constexpr bool Measured() const { return status != DepthStatus::kNone; }
};

/// One distance for each beam, in beam order.
using BeamDistances = std::array<BeamDistance, kBeamCount>;

enum class TriangulationMethod { kCentre, kEllipse };

/// Measures every beam that has a spot; the ellipse method needs one from the blob method. Measuring none is
/// no failure.
std::optional<BeamDistances> TriangulateBeamSpots(const BeamSpots& spots, TriangulationMethod method,
                                                  const SensorGeometry& geometry, ErrorRecord& error);

/// The depth at the point of the beam's line that is nearest to `centre`; not measured when that is not
/// positive. `ProjectPointOnBeamLine` tells how far off the line the spot lies.
std::optional<BeamDistance> TriangulateSpotCentre(double focal, const Beam& beam, Vec2 centre,
                                                  ErrorRecord& error);

/// The plane on which a beam of circular cross-section throws the spot's ellipse.
std::optional<BeamDistance> TriangulateSpotEllipse(double focal, const Beam& beam, const BeamSpot& spot,
                                                   ErrorRecord& error);

/// The symmetric Q with Xᵀ·Q·X = 0 for the rays X through the spot's outline; nothing for a flat ellipse.
std::optional<Matrix3> SpotEllipseConic(double focal, const BeamSpot& spot);

}  // namespace kel
