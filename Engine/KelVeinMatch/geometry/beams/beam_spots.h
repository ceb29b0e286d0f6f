// Finds the spot that each beam throws onto the palm.
//
// A spot image is the binarised distance image. It shows the camera's whole view, at any resolution.
#pragma once

#include <array>
#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "geometry/beams/beam_line.h"
#include "geometry/beams/blob_moments.h"
#include "geometry/camera/sensor_geometry.h"

namespace kel {

enum class SpotState {
  kNone = -1,
  kFromLineWalk = 0,  ///< Only the centre is known.
  kFromBlob = 1,
};

/// A spot's ellipse in ideal pixels.
struct BeamSpot {
  Vec2 centre;
  double major = 0;  ///< Semi-axes.
  double minor = 0;
  double angle = 0;  ///< Of the major axis, in radians.
  SpotState state = SpotState::kNone;

  constexpr bool Found() const { return state != SpotState::kNone; }
};

/// One spot for each beam, in beam order.
using BeamSpots = std::array<BeamSpot, kBeamCount>;

enum class SpotMethod { kLineWalk = 0, kBlobs = 1 };

/// Finds the spots by either method. Here and below, finding none is no failure; an empty image, an invalid
/// geometry and a beam through the optical centre are.
std::optional<BeamSpots> DetectBeamSpots(ImageView spotImage, SpotMethod method,
                                         const SensorGeometry& geometry, ErrorRecord& error);

/// The blob method: each bright region goes to the nearest beam line, and each beam keeps its best region.
std::optional<BeamSpots> AssignBlobsToBeams(ImageView spotImage, const SensorGeometry& geometry,
                                            ErrorRecord& error);

/// The line walk for every beam, from its vanishing point.
std::optional<BeamSpots> SearchSpotsOnBeamLines(ImageView spotImage, const SensorGeometry& geometry,
                                                ErrorRecord& error);

/// The line walk for every beam, from halfway between its vanishing point and its stored spot.
std::optional<BeamSpots> SearchSpotsFromStored(ImageView spotImage, const BeamSpots& stored,
                                               const SensorGeometry& geometry, ErrorRecord& error);

/// Walks towards the camera in steps of one ideal pixel and returns the middle of the first bright run;
/// nothing when the walk leaves the image first. Step 0 is the vanishing point.
std::optional<Vec2> SearchSpotOnBeamLine(ImageView spotImage, const CameraModel& camera,
                                         const BeamImageLine& line, int startStep);

/// The uniformly bright ellipse that has these moments.
BeamSpot SpotFromBlobMoments(const BlobMoments& moments);

}  // namespace kel
