/*
 * Maps points to pixels through a lens with radial distortion, and tabulates the way back.
 * `ViewingRays` inverts the distortion once for each table entry, spaced evenly in squared radius,
 * so that a lookup needs neither a square root nor an iteration.
 */
#include "palm_renderer/camera.h"

#include <algorithm>

namespace palm {
namespace {

constexpr int kTableEntries = 4096;
constexpr int kNewtonSteps = 6;

/// The radius on the chip, in millimetres, that the lens bends to `distorted`, searched from a nearby
/// `radius`. None beyond the rim where the lens folds the image back.
std::optional<double> IdealRadius(const Camera& camera, double distorted, double radius) {
  constexpr double kFlattestSlope = 0.1;
  for (int step = 0; step < kNewtonSteps; ++step) {
    const double square = radius * radius;
    // The derivative of r · (1 + k1 · r² + k2 · r⁴), by which Newton's method divides. It falls to
    // zero where the image folds back: with k1 = -0.014 and k2 = 0 it drops below 0.1 at about
    // 4.63 mm.
    const double slope = 1 + (3 * camera.k1 + 5 * camera.k2 * square) * square;
    if (slope < kFlattestSlope) return std::nullopt;
    radius -= (radius * (1 + (camera.k1 + camera.k2 * square) * square) - distorted) / slope;
  }
  return radius;
}

}  // namespace

Point Camera::Project(Vector3 point) const {
  const Point onChip = (focalLength / point.z) * Point{point.x, point.y};
  const double square = Dot(onChip, onChip);
  const Point bent = ((1 + (k1 + k2 * square) * square) / pitch) * onChip;
  return PrincipalPoint() + Point{(1 + aspectTerm) * bent.x + skew * bent.y, bent.y};
}

std::array<double, 12> Camera::Calibration() const {
  constexpr double kVersion = 2;
  constexpr double kCount = 12;
  return {kVersion,          kCount, 1.0 * width, 1.0 * height, pitch, aspectTerm, skew, principalOffset.x,
          principalOffset.y, k1,     k2,          focalLength};
}

ViewingRays::ViewingRays(const Camera& camera)
    : centre_(camera.PrincipalPoint()), skew_(camera.skew), inverseAspect_(1 / (1 + camera.aspectTerm)) {
  const double reachY = std::max(centre_.y, camera.height - centre_.y) + 1;
  const double reachX = std::max(centre_.x, camera.width - centre_.x) + 1;
  const Point corner{(reachX + std::abs(skew_) * reachY) * inverseAspect_, reachY};
  // Puts the farthest image corner, with its pixel of margin, at the last entry.
  entriesPerSquarePixel_ = kTableEntries / Dot(corner, corner);

  // At the centre ideal and distorted radius agree, and the loop's formula would divide zero by
  // zero.
  scales_.push_back(1 / camera.FocalPixels());
  double radius = 0;
  for (int entry = 1; entry <= kTableEntries; ++entry) {
    const double distorted = camera.pitch * std::sqrt(entry / entriesPerSquarePixel_);
    // The previous entry's radius is a close start for the search, so the entries have to be built
    // outwards.
    const auto ideal = IdealRadius(camera, distorted, radius);
    // A shorter table is valid: `lastEntry_` makes `At` return none for pixels beyond it.
    if (!ideal) break;
    radius = *ideal;
    scales_.push_back(radius / (distorted * camera.FocalPixels()));
  }
  lastEntry_ = static_cast<double>(scales_.size() - 1);
}

}  // namespace palm
