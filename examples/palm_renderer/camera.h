#pragma once

#include <array>
#include <optional>
#include <vector>

#include "palm_renderer/vectors.h"

namespace palm {

/// The sensor's camera. The defaults are a distortion-free pinhole with a focal length of 163.35 pixels.
struct Camera {
  int width = 640;
  int height = 480;
  double pitch = 0.0075;         ///< Millimetres per pixel on the chip.
  double aspectTerm = 0;         ///< Columns are stretched by 1 + this.
  double skew = 0;               ///< Columns shift by this per row.
  Point principalOffset;         ///< Of the optical axis from the image centre, in pixels.
  double k1 = 0;                 ///< Radial distortion per mm² on the chip; negative is a barrel.
  double k2 = 0;                 ///< Radial distortion per mm⁴.
  double focalLength = 1.22512;  ///< Millimetres.

  /// The focal length in pixels.
  [[nodiscard]] double FocalPixels() const { return focalLength / pitch; }

  /// Where the optical axis meets the image.
  [[nodiscard]] Point PrincipalPoint() const { return Point{width / 2.0, height / 2.0} + principalOffset; }

  /// The pixel on which a point in front of the camera is seen.
  [[nodiscard]] Point Project(Vector3 point) const;

  /// The camera half of the calibration that a host hands to the library.
  [[nodiscard]] std::array<double, 12> Calibration() const;
};

/// The example sensor with its wide-angle lens: the image corners move inwards by about a third.
inline constexpr Camera kWideAngleCamera{.k1 = -0.014};

/// The inverse of `Camera::Project`, tabulated for use on every pixel.
class ViewingRays {
 public:
  explicit ViewingRays(const Camera& camera);

  /// The direction in which a pixel looks, scaled to z = 1; none outside the lens's image circle.
  [[nodiscard]] std::optional<Vector3> At(Point pixel) const {
    const double y = pixel.y - centre_.y;
    const double x = (pixel.x - centre_.x - skew_ * y) * inverseAspect_;
    const double position = (x * x + y * y) * entriesPerSquarePixel_;
    if (!(position < lastEntry_)) return std::nullopt;
    const int entry = static_cast<int>(position);
    const double scale = scales_[entry] + (position - entry) * (scales_[entry + 1] - scales_[entry]);
    return Vector3{scale * x, scale * y, 1};
  }

 private:
  Point centre_;
  double skew_;
  double inverseAspect_;
  double entriesPerSquarePixel_ = 0;
  double lastEntry_ = 0;
  std::vector<double> scales_;  ///< Ideal radius / (distorted radius × focal length), by squared radius.
};

}  // namespace palm
