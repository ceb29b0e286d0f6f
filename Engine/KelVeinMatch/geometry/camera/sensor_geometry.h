// The calibration of a sensor with light beams: its camera and where its four beams run.
//
// The camera frame has x to the right, y down and z along the optical axis. Lengths are in millimetres.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "base/error_record.h"
#include "base/small_matrix.h"

namespace kel {

/// A pinhole camera behind a lens with radial distortion.
struct CameraModel {
  int width = 0;  ///< Of the camera's full image, in pixels.
  int height = 0;
  double cx = 0;  ///< The principal point, in pixels.
  double cy = 0;
  double focal = 0;   ///< The focal length in pixels.
  double aspect = 1;  ///< Horizontal scale of the sensor grid.
  double skew = 0;
  double k1 = 0;           ///< Radial term per pixel².
  double k2 = 0;           ///< Radial term per pixel⁴.
  double focalLength = 0;  ///< In millimetres.
  Vec2 pitch;              ///< Millimetres per pixel.

  constexpr Vec2 PrincipalPoint() const { return {cx, cy}; }
};

inline constexpr int kBeamCount = 4;

/// A light beam in the camera frame.
struct Beam {
  Vec3 origin;
  Vec3 direction;  ///< Of unit length, pointing away from the camera.
};

using BeamTable = std::array<Beam, kBeamCount>;

/// Everything that the distance measurement and the lens correction know about a sensor.
struct SensorGeometry {
  CameraModel camera;
  BeamTable beams;
};

/// Reads and validates a host's camera vector: version 2, element count 12 or 18, width, height, pixel pitch,
/// aspect − 1, skew, the principal point's offset (x, y) from the image centre, k1 and k2 per mm² and mm⁴,
/// focal length. Further elements are not read.
std::optional<CameraModel> LoadCameraModel(std::span<const double> vector, ErrorRecord& error);

/// Reads and validates a host's beam vector: the count 4, then each beam's origin and direction.
std::optional<BeamTable> LoadBeamTable(std::span<const double> vector, ErrorRecord& error);

/// Fails for a camera that is implausible or not finite.
Status ValidateCameraModel(const CameraModel& camera, ErrorRecord& error);

/// Fails for a beam that starts 30 mm or more from the camera along an axis, or does not point ahead.
Status ValidateBeamTable(const BeamTable& beams, ErrorRecord& error);

/// Validates the camera, then the beams.
Status ValidateSensorGeometry(const SensorGeometry& geometry, ErrorRecord& error);

/// The point of a beam whose z coordinate is `depth`.
Vec3 BeamPointAtDepth(const Beam& beam, double depth);

}  // namespace kel
