// Thin-plate warps: an affine transform plus one radial term per control point.
#pragma once

#include <array>
#include <span>

#include "imaging/segment_list.h"
#include "matching/transform.h"

namespace kel {

inline constexpr int kMinWarpPoints = 3;
inline constexpr int kMaxWarpPoints = 20;

constexpr Vec2 ToReal(Point p) { return PixelPoint(p.x, p.y); }

/// A point of the source image and its partner in the target image, in pixels.
struct ControlPoint {
  Vec2 source;
  Vec2 target;

  friend constexpr bool operator==(const ControlPoint&, const ControlPoint&) = default;
};

/// Maps (x, y) to Σ wᵢ U(rᵢ²) + c + a x + b y on each axis, where rᵢ is the distance from the i-th source
/// point and U(r²) = r² ln r². The default is the identity.
struct RadialWarp {
  /// One weight per control point, then c, a and b.
  using Coefficients = std::array<double, kMaxWarpPoints + 3>;

  Coefficients xCoefs = {0, 0, 0, 0, 1, 0};
  Coefficients yCoefs = {0, 0, 0, 0, 0, 1};
  std::array<ControlPoint, kMaxWarpPoints> points = {{{{0, 0}, {0, 0}}, {{1, 0}, {1, 0}}, {{0, 1}, {0, 1}}}};
  int pointCount = kMinWarpPoints;
  bool seedFlag = false;  ///< Made from a rigid transform, not fitted to key points.

  std::span<const ControlPoint> ControlPoints() const { return std::span(points).first(pointCount); }
  AffineTransform Affine() const;
};

/// A warp from the second record's pixels onto the first's, with its inverse.
struct WarpPair {
  RadialWarp forward;
  RadialWarp inverse;
};

/// The warp that equals an affine pixel transform; it counts as a seed.
RadialWarp RadialWarpFromAffine(const AffineTransform& pixel);

/// Whether the affine part is near enough to a rotation for two views of one palm.
bool IsPlausibleWarp(const RadialWarp& warp);

/// The regularised warp through the control points, as the normal equations of its system give it. Empty for
/// fewer than 3 or more than 20 of them, and when all their sources lie on x = 0 or on y = 0, which leaves
/// nothing to factorise; the identity then takes its place.
std::optional<RadialWarp> FitRadialWarp(std::span<const ControlPoint> points);

/// The warp fitted with source and target exchanged, or the identity when there is none.
RadialWarp FitInverseWarp(const RadialWarp& warp);

/// Applies many warps to one list of points. The candidate warps of a pair share their control points, so
/// the kernel values of each control point are computed once and kept.
class PointWarper {
 public:
  explicit PointWarper(EngineVector<Point> points) : points_(std::move(points)) {}

  /// The warped points, rounded and limited to 0 to 255.
  EngineVector<Point> Apply(const RadialWarp& warp);

 private:
  struct KernelColumn {
    Vec2 source;
    EngineVector<double> values;
  };

  std::span<const double> KernelValues(Vec2 source);

  EngineVector<Point> points_;
  EngineVector<KernelColumn> columns_;
};

/// Applies one warp to a list of points.
EngineVector<Point> ApplyRadialWarp(const RadialWarp& warp, EngineVector<Point> points);

}  // namespace kel
