/*
 * Fits a plane, sphere or cylinder through the points where the beams hit the palm. FitPalmPlane()
 * validates the geometry, keeps the beams whose depth status suffices for the requested fit, and
 * dispatches. A plane is a weighted regression over three or more points, while the curved shapes
 * need a point from every beam. Sphere and cylinder both solve linear bisector equations relative
 * to one anchor point and finish in ThroughAnchor(); the cylinder first picks two points along its
 * axis and reduces the rest to a circle in the plane across it.
 */
#include "geometry/beams/palm_plane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr SourceFile kFile{10};
constexpr size_t kMinPlanePoints = 3;
constexpr double kFullWeightDepth = 50;

using FourPoints = std::array<Vec3, kBeamCount>;

/// Where the beams hit the palm, in beam order.
struct BeamPoints {
  // Filled from the front without gaps, so an index equals the beam number only when no beam was
  // left out.
  FourPoints points;
  size_t count = 0;
};

BeamPoints CollectBeamPoints(const BeamDistances& distances, DepthStatus minStatus, const BeamTable& beams) {
  BeamPoints found;
  for (size_t beam = 0; beam < beams.size(); ++beam) {
    // Relies on the order of the DepthStatus values: a higher status satisfies a lower demand.
    if (distances[beam].status < minStatus) continue;
    found.points[found.count++] = BeamPointAtDepth(beams[beam], distances[beam].depth);
  }
  return found;
}

/// The indices of the beams that are not excluded, in order.
template <size_t ExcludedCount>
std::array<size_t, kBeamCount - ExcludedCount> OtherBeams(const std::array<size_t, ExcludedCount>& excluded) {
  std::array<size_t, kBeamCount - ExcludedCount> others{};
  size_t beam = 0;
  // Excluding {1} gives 0, 2, 3 and excluding {2, 0} gives 1, 3. The excluded indices must differ
  // from each other, or the result would stop short of the last beams.
  for (size_t& other : others) {
    while (std::ranges::find(excluded, beam) != excluded.end()) ++beam;
    other = beam++;
  }
  return others;
}

/// The first index of the largest value.
size_t LargestOf(const std::array<double, kBeamCount>& values) {
  return std::ranges::max_element(values) - values.begin();
}

/// The error of a triangulated depth grows with the depth's square, so its variance with the fourth power.
double PointWeight(Vec3 point) {
  // A point at depth 100 weighs (50 / 100)^4 = 0.0625. Nearer than 50 the weight stays 1, so a
  // very close point cannot dominate the fit.
  return point.z < kFullWeightDepth ? 1 : Square(Square(kFullWeightDepth / point.z));
}

/// The weighted regression z = a·x + b·y + c.
Outcome<PalmPlane> FitPlane(std::span<const Vec3> points) {
  if (points.size() < kMinPlanePoints) return kNothing;
  double weight = 0;
  Vec3 sum;
  Vec3 scatterX;
  Vec3 scatterY;
  for (const Vec3 point : points) {
    const Vec3 weighted = PointWeight(point) * point;
    weight += PointWeight(point);
    sum = sum + weighted;
    scatterX = scatterX + weighted.x * point;
    scatterY = scatterY + weighted.y * point;
  }
  // Moves the sums to the weighted mean, which removes c from the equations and leaves two
  // unknowns. The products with z then serve as the right-hand side.
  scatterX = scatterX - sum.x * sum / weight;
  scatterY = scatterY - sum.y * sum / weight;

  // The diagonal terms are sums of squares, so only rounding can make them negative.
  const auto slope = Solve2x2({std::max(0.0, scatterX.x), scatterX.y, scatterX.y, std::max(0.0, scatterY.y)},
                              {scatterX.z, scatterY.z});
  if (!slope) return kNothing;
  // Rewrites z = a·x + b·y + c as -a·x - b·y + z = c. A flat palm has zero slopes, normal (0, 0,
  // 1) and its weighted mean depth as offset.
  const Vec3 upright{-slope->x, -slope->y, 1};
  const Vec3 normal = upright / std::sqrt(SquaredNorm(upright));
  const double offset = DotN(normal, sum) / weight;
  // The plane must lie in front of the camera. Written this way, the test refuses NaN as well.
  if (!(normal.z > 0 && offset > 0)) return kNothing;
  return PalmPlane{PlaneShape{normal, offset}};
}

/// The centre of a sphere or circle through both points satisfies (point − anchor)·centre = this.
template <typename Vec>
double BisectorOffset(Vec point, Vec anchor) {
  // Follows from equal distances to the centre, where its squared length cancels. For point (4, 0)
  // and anchor (0, 2) the value is (16 - 4) / 2 = 6, which the centre (2, 1) satisfies: 4·2 - 2·1
  // = 6.
  return (SquaredNorm(point) - SquaredNorm(anchor)) / 2;
}

/// Completes a sphere or circle around its centre. Its surface point lies in the direction of the centroid,
/// unless that is too near the centre to give one.
template <typename Shape, typename Vec>
Outcome<PalmPlane> ThroughAnchor(Shape shape, Vec anchor, Vec centroid, ErrorRecord& error) {
  shape.radius = std::sqrt(SquaredNorm(anchor - shape.centre));
  // Catches a zero radius and NaN. The error is recorded, yet the caller gets nothing rather than
  // a failure.
  if (!(shape.radius > 0)) {
    static_cast<void>(Fail(kFile, ErrorCode::kInvalidArgument, error));
    return kNothing;
  }
  const Vec outwards = centroid - shape.centre;
  const double length = std::sqrt(SquaredNorm(outwards));
  // With radius 60 the centroid must be more than 30 from the centre to set the direction. This
  // also keeps the division away from zero, and the anchor is a sound substitute because it lies
  // on the surface by construction.
  shape.surfacePoint = length > shape.radius / 2 ? shape.centre + shape.radius * outwards / length : anchor;
  return PalmPlane{shape};
}

Outcome<PalmPlane> FitSphere(const FourPoints& points, ErrorRecord& error) {
  const Vec3 centroid = (points[0] + points[1] + points[2] + points[3]) / kBeamCount;
  // The point nearest the centroid becomes the anchor, from which the other three are measured; on
  // a tie it is the first.
  const auto nearest =
      std::ranges::min_element(points, {}, [&](Vec3 point) { return SquaredNorm(point - centroid); });
  const Vec3 anchor = *nearest;
  const auto [i, j, k] = OtherBeams<1>({static_cast<size_t>(nearest - points.begin())});
  // Each row is one point's difference from the anchor, hence the transpose of a matrix built from
  // columns. Four points in one plane make the rows dependent, so they determine no single centre.
  const auto centre =
      Solve3x3(Transpose3(MatrixFromColumns(points[i] - anchor, points[j] - anchor, points[k] - anchor)),
               {BisectorOffset(points[i], anchor), BisectorOffset(points[j], anchor),
                BisectorOffset(points[k], anchor)});
  if (!centre) return kNothing;
  return ThroughAnchor(SphereShape{.centre = *centre}, anchor, centroid, error);
}

/// Two beams whose points lie along the cylinder's axis, the lower index first.
using AxisPair = std::array<size_t, 2>;

/// Leaves out the point that stands out most from the plane of the others, and the beam opposite to it.
std::optional<AxisPair> ChooseAxisByPoints(const FourPoints& points, const BeamTable& beams,
                                           ErrorRecord& error) {
  std::array<double, kBeamCount> heights{};
  // Measures how far each point stands from the plane through the other three.
  for (size_t beam = 0; beam < points.size(); ++beam) {
    const auto [i, j, k] = OtherBeams<1>({beam});
    const auto normal = NormalizeVector(Cross3(points[j] - points[i], points[k] - points[i]), error);
    // Three points in a line span no plane, and then no axis is chosen at all.
    if (!normal) return std::nullopt;
    heights[beam] = std::abs(DotN(*normal, points[beam] - points[i]));
  }
  const size_t outlier = LargestOf(heights);

  std::array<double, kBeamCount> separations{};
  for (size_t beam = 0; beam < beams.size(); ++beam) {
    // Squared distances are never negative, so -1 keeps the outlier from being picked as its own
    // opposite. If the outlier is beam 1 and beam 3 starts farthest from it, the axis pair is {0,
    // 2}.
    separations[beam] = beam == outlier ? -1 : SquaredNorm(beams[beam].origin - beams[outlier].origin);
  }
  return OtherBeams<2>({outlier, LargestOf(separations)});
}

/// The axis is at right angles to every normal.
AxisPair ChooseAxisByNormals(const FourPoints& points, const BeamDistances& distances) {
  // Sums the outer product of each normal with itself. For a chord, this matrix yields the sum of
  // the squared dot products with the normals, so one matrix serves every pair.
  Matrix3 normals = FillMatrix3(0);
  for (const BeamDistance& beam : distances) {
    const Vec3 n = beam.normal;
    normals = LinComb3x3(1, normals, 1, MatrixFromColumns(n.x * n, n.y * n, n.z * n));
  }
  AxisPair best{0, 1};
  double smallest = std::numeric_limits<double>::infinity();
  for (size_t a = 0; a < points.size(); ++a) {
    for (size_t b = a + 1; b < points.size(); ++b) {
      const Vec3 chord = points[a] - points[b];
      // Zero for a chord at right angles to all normals. A chord of (0, 40, 2) gets 2² = 4 from a
      // normal of (0, 0, 1).
      const double misfit = DotN(chord, MatVec3(normals, chord));
      // The negated test skips a NaN misfit, and on a tie the earlier pair stays.
      if (!(misfit < smallest)) continue;
      smallest = misfit;
      best = {a, b};
    }
  }
  return best;
}

Outcome<PalmPlane> FitCylinder(const FourPoints& points, const AxisPair& pair, ErrorRecord& error) {
  // Two coinciding points give no direction, which counts as no shape; a missing frame below
  // counts as a failure.
  const auto axis = NormalizeVector(points[pair[1]] - points[pair[0]], error);
  if (!axis) return kNothing;
  const auto frame = FrameFromAxis(*axis, error);
  if (!frame) return kFailed;

  const auto [i, j] = OtherBeams(pair);
  // Seen along the axis, both points of the pair fall on the same place, so one stands for both
  // and three points remain to fix the circle.
  const Vec2 anchor = MatTVec3(*frame, points[pair[0]]).Xy();
  const Vec2 first = MatTVec3(*frame, points[i]).Xy();
  const Vec2 second = MatTVec3(*frame, points[j]).Xy();
  const auto centre =
      Solve2x2({first.x - anchor.x, first.y - anchor.y, second.x - anchor.x, second.y - anchor.y},
               {BisectorOffset(first, anchor), BisectorOffset(second, anchor)});
  // Three projected points in a line lie on no circle.
  if (!centre) return kNothing;
  // The centroid adds the three points in beam order.
  const Vec2 centroid = pair[0] < i   ? anchor + first + second
                        : pair[0] < j ? first + anchor + second
                                      : first + second + anchor;
  return ThroughAnchor(CylinderShape{.centre = *centre, .axisFrame = *frame}, anchor, centroid / 3, error);
}

}  // namespace

Outcome<PalmPlane> FitPalmPlane(const BeamDistances& distances, ShapeFit fit, const SensorGeometry& geometry,
                                ErrorRecord& error) {
  if (!ValidateSensorGeometry(geometry, error)) return kFailed;
  // Only an ellipse supplies the normals that the last fit needs; the others make do with a depth
  // from the centre.
  const DepthStatus needed =
      fit == ShapeFit::kCylinderByNormals ? DepthStatus::kFromEllipse : DepthStatus::kFromCentre;
  const auto [points, count] = CollectBeamPoints(distances, needed, geometry.beams);
  // With every beam present the point indices are beam numbers, which both ways of choosing the
  // axis rely on.
  const bool hasAll = count == points.size();

  switch (fit) {
    case ShapeFit::kPlane:
      // Entries past the count were never filled and must stay out of the regression.
      return FitPlane(std::span(points).first(count));
    case ShapeFit::kSphere:
      return hasAll ? FitSphere(points, error) : kNothing;
    case ShapeFit::kCylinderByPoints: {
      const auto pair = hasAll ? ChooseAxisByPoints(points, geometry.beams, error) : std::nullopt;
      return pair ? FitCylinder(points, *pair, error) : kNothing;
    }
    case ShapeFit::kCylinderByNormals:
      return hasAll ? FitCylinder(points, ChooseAxisByNormals(points, distances), error) : kNothing;
  }
  // Reached only by a value outside the enumeration, since each case returns.
  return Fail(kFile, ErrorCode::kNotPossible, error);
}

}  // namespace kel
