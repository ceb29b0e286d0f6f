#pragma once

#include <optional>

#include "palm_renderer/vectors.h"

namespace palm {

/// Where the hand is held. At the default distance a millimetre is 2.97 pixels.
struct Pose {
  double x = 0;          ///< Palm centre to the right of the optical axis, in millimetres.
  double y = 0;          ///< Palm centre below the optical axis, in millimetres.
  double distance = 55;  ///< Palm centre from the sensor, along the optical axis, in millimetres.
  double roll = 0;       ///< Degrees about z; positive turns the image clockwise.
  double tiltX = 0;      ///< Degrees about x; positive takes the wrist away from the sensor.
  double tiltY = 0;      ///< Degrees about y; positive brings the right side nearer.
};

/// The plane of a posed palm in the camera frame. The rotation is Rx(tiltX) · Rz(roll) · Ry(tiltY) about the
/// palm centre.
class PalmPlane {
 public:
  explicit PalmPlane(const Pose& pose);

  /// A palm point in the camera frame.
  [[nodiscard]] Vector3 ToCamera(Point onPalm) const {
    return centre_ + onPalm.x * across_ + onPalm.y * along_;
  }

  /// The palm point of a camera-frame point that lies in the plane.
  [[nodiscard]] Point ToPalm(Vector3 point) const {
    return {Dot(point - centre_, across_), Dot(point - centre_, along_)};
  }

  /// The unit normal, pointing away from the sensor.
  [[nodiscard]] Vector3 Normal() const { return normal_; }

  /// Where a ray meets the plane; none when it runs away from it.
  [[nodiscard]] std::optional<Vector3> Hit(Vector3 origin, Vector3 direction) const {
    const double gap = Dot(centre_ - origin, normal_);
    const double approach = Dot(direction, normal_);
    if (gap <= 0 || approach <= 0) return std::nullopt;
    return origin + (gap / approach) * direction;
  }

 private:
  Vector3 centre_;
  Vector3 across_;
  Vector3 along_;
  Vector3 normal_;
};

}  // namespace palm
