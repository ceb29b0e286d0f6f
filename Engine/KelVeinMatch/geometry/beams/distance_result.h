// The palm's distance from the beam spots, and the record that keeps it with the palm's shape.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/error_record.h"
#include "base/outcome.h"
#include "base/plane.h"
#include "geometry/beams/beam_spots.h"
#include "geometry/beams/palm_plane.h"
#include "geometry/beams/palm_surface.h"
#include "geometry/beams/triangulation.h"
#include "geometry/camera/sensor_geometry.h"

namespace kel {

/// What is known of the palm of one capture. It owns no memory. A measurement does not move the shape.
struct DistanceResult {
  std::optional<BeamDistances> distances;  ///< Empty until a measurement.
  std::optional<BeamSpots> spots;
  std::optional<PalmPlane> plane;
  std::optional<PalmSurface> surface;
};

/// The distance method that triangulates by the spots' ellipses; the lower ones use their centres.
inline constexpr uint32_t kEllipseDistanceMethod = 3;

/// The shape that every capture starts with: a plane that faces the camera at 50 mm.
inline constexpr PlaneShape kDefaultPalmPlane{.normal = {0, 0, 1}, .offset = 50};

/// Finds the spots in a binarised distance image, stores them with their depths, and returns the mean depth
/// of the measured beams in millimetres; nothing when no beam was measured.
Outcome<double> MeasureDistanceFromSpots(uint32_t method, ImageView spotImage, const SensorGeometry& geometry,
                                         DistanceResult& result, ErrorRecord& error);

enum class SpotAgreement { kSame = 0, kDifferent = 1 };

/// Whether a binarised distance image shows the stored measurement: the same beams, each within `tolerance`
/// millimetres. An image without a measurable spot differs. Fails without a stored measurement.
std::optional<SpotAgreement> CompareSpotDistances(ImageView spotImage, int tolerance,
                                                  const SensorGeometry& geometry,
                                                  const DistanceResult& stored, ErrorRecord& error);

/// Resets `result` to `kDefaultPalmPlane` and its surface, which is the camera's view without distortion.
Status SetDefaultPalmSurface(const SensorGeometry& geometry, DistanceResult& result, ErrorRecord& error);

/// `CalcSurfaceBounds` on the result's surface. Fails for a mask without pixels or a result without a
/// surface.
Outcome<SurfaceBounds> GetMaskSurfaceBounds(ImageView mask, const DistanceResult& result, ErrorRecord& error);

/// The given depths, the shape through them and its normalised surface; nothing when a step finds none.
Outcome<DistanceResult> FitFromBeamDistances(ShapeFit fit, std::span<const double, kBeamCount> depths,
                                             const SensorGeometry& geometry, ErrorRecord& error);

}  // namespace kel
