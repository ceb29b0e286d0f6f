#include "module/camera_calibration.h"

#include <cmath>
#include <cstdlib>

#include "base/numeric.h"

namespace kel {
namespace {

/// Entries of the camera vector.
enum CameraValue {
  kWidth = 2,
  kHeight = 3,
  kScaleDeviation = 5,
  kSkew = 6,
  kOffsetX = 7,
  kOffsetY = 8,
  kRadial1 = 9,
  kRadial2 = 10,
  kDistortionScale = 11,
};

/// The beam vector is the number of beams, then per beam an origin and a direction of three values each.
constexpr int kValuesPerVector = 3;
constexpr int kVectorsPerBeam = 2;

/// Takes the pixel (x, y) to (a x + b y + tx, c x + e y + ty).
struct ImageTurn {
  double a, b, c, e;
  double tx, ty;
};

ImageTurn TurnOf(const CameraCalibration& calibration, uint32_t orientation) {
  const int64_t w = Truncate(calibration.camera[kWidth]);
  const int64_t h = Truncate(calibration.camera[kHeight]);
  const int64_t margin = std::abs(w - h) / 2;
  const auto real = [](int64_t value) { return static_cast<double>(value); };
  switch (orientation) {
    case 1:
      return {0, 1, -1, 0, real(margin), real(w - margin)};
    case 2:
      return {-1, 0, 0, -1, real(w), real(h)};
    case 3:
      return {0, -1, 1, 0, real(margin + h), real(-margin)};
    default:
      return {1, 0, 0, 1, 0, 0};
  }
}

int CountBeams(const CameraCalibration& calibration) {
  return calibration.beamCount > 0 ? Truncate(calibration.beams[0]) : 0;
}

void RotateBeams(CameraCalibration& calibration, double cos, double sin) {
  for (int vector = 0; vector < CountBeams(calibration) * kVectorsPerBeam; ++vector) {
    double* xy = &calibration.beams[1 + vector * kValuesPerVector];
    const double x = xy[0];
    const double y = xy[1];
    xy[0] = x * cos - y * sin;
    xy[1] = x * sin + y * cos;
  }
}

}  // namespace

bool IsWellFormed(const CameraCalibration& calibration) {
  if (calibration.cameraCount < 0 || calibration.cameraCount > int{kZelMaxCameraValues}) return false;
  if (calibration.beamCount < 0 || calibration.beamCount > int{kZelMaxBeamValues}) return false;
  const int beams = CountBeams(calibration);
  if (beams < 0 || beams > int{kZelMaxBeams}) return false;
  return beams == 0 || beams * kVectorsPerBeam * kValuesPerVector < calibration.beamCount;
}

/// The turn times the pixel grid's matrix (s t; 0 1) is (p q; r u). That product is factored again into a new
/// grid matrix, a scale m and a rotation of the camera frame, which the beams must follow.
CameraCalibration RotateCameraCalibration(const CameraCalibration& calibration, uint32_t orientation) {
  const auto& in = calibration.camera;
  const auto [a, b, c, e, tx, ty] = TurnOf(calibration, orientation);
  const double s = 1 + in[kScaleDeviation];
  const double t = in[kSkew];
  const double p = a * s;
  const double q = a * t + b;
  const double r = c * s;
  const double u = c * t + e;
  const double n = u * u + r * r;
  const double m = std::sqrt(n);
  if (m == 0) return calibration;

  const double halfWidth = 0.5 * in[kWidth];
  const double halfHeight = 0.5 * in[kHeight];
  const double cx = halfWidth + in[kOffsetX];
  const double cy = halfHeight + in[kOffsetY];

  CameraCalibration rotated = calibration;
  auto& out = rotated.camera;
  out[kScaleDeviation] = (u * p - r * q) / n - 1;
  out[kSkew] = (u * q + r * p) / n;
  out[kOffsetX] = b * cy + a * cx + tx - halfWidth;
  out[kOffsetY] = e * cy + c * cx + ty - halfHeight;
  out[kRadial1] = in[kRadial1] / Square(m);
  out[kRadial2] = in[kRadial2] / Square(Square(m));
  out[kDistortionScale] = m * in[kDistortionScale];
  RotateBeams(rotated, u / m, r / m);
  return rotated;
}

}  // namespace kel
