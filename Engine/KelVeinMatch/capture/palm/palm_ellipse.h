// The elliptic model of the palm, and the coordinates in which it is the unit circle.
#pragma once

#include <cmath>

namespace kel {

/// In pixels of the reduced image.
struct PalmEllipse {
  double centreX = 0;
  double centreY = 0;
  double a = 0;      ///< The major semi-axis.
  double b = 0;      ///< The minor semi-axis.
  double angle = 0;  ///< Of axis a, in radians from +x toward +y, within (-pi/2, pi/2].
};

/// A position along axis a and along axis b, each in units of that semi-axis.
struct EllipseCoordinates {
  double u = 0;
  double v = 0;

  /// The elliptic radius: 1 on the ellipse.
  double Radius() const { return std::sqrt(SquaredRadius()); }
  double SquaredRadius() const { return u * u + v * v; }
};

/// Takes image positions to ellipse coordinates.
class EllipseFrame {
 public:
  explicit EllipseFrame(const PalmEllipse& ellipse)
      : ellipse_(ellipse), cos_(std::cos(ellipse.angle)), sin_(std::sin(ellipse.angle)) {}

  /// Of the point (dx, dy) away from the centre.
  EllipseCoordinates OfOffset(double dx, double dy) const {
    return {(dy * sin_ + dx * cos_) / ellipse_.a, (dy * cos_ - dx * sin_) / ellipse_.b};
  }
  EllipseCoordinates OfPixel(int x, int y) const {
    return OfOffset(x - ellipse_.centreX, y - ellipse_.centreY);
  }

 private:
  PalmEllipse ellipse_;
  double cos_;
  double sin_;
};

}  // namespace kel
