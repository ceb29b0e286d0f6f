#include "geometry/beams/triangulation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/numeric.h"
#include "geometry/beams/beam_line.h"

namespace kel {
namespace {

constexpr SourceFile kFile{14};

// The spot's outline lies on two quadrics: the cone of viewing rays through its image, and the cylinder of
// the beam. Scaled suitably, their difference is a pair of planes, one of which is the palm's tangent plane.
// All of this happens in the beam's frame, where the cylinder's quadratic part is diag(1, 1, 0).

/// The scale that makes the difference singular, and the direction that both planes then contain.
struct PlanePairAxis {
  double scale;
  Vec3 direction;
};

/// The two planes also share a line at right angles to `offset`, which picks one of the two candidates.
std::optional<PlanePairAxis> FindPlanePairAxis(const Matrix3& cone, Vec3 offset, ErrorRecord& error) {
  const Vec2 mixed{cone[6], cone[7]};
  const double offDiagonal = cone[1] - mixed.x * mixed.y / cone[8];
  const auto eigen = Eigen2x2({cone[0] - mixed.x * mixed.x / cone[8], offDiagonal, offDiagonal,
                               cone[4] - mixed.y * mixed.y / cone[8]},
                              error);
  if (!eigen) return Fail(kFile, ErrorCode::kStepFailed, error);

  std::optional<PlanePairAxis> best;
  double smallestCosine = 1;
  for (size_t i = 0; i < eigen->values.size(); ++i) {
    const Vec2 vector = eigen->vectors[i];
    const Vec3 lifted{vector.x, vector.y, -DotN(mixed, vector) / cone[8]};
    const double lengths = std::sqrt(SquaredNorm(lifted) * SquaredNorm(offset));
    if (!(eigen->values[i] > 0 && lengths > 0)) continue;
    const double cosine = std::abs(DotN(lifted, offset)) / lengths;
    if (!(cosine < smallestCosine)) continue;
    smallestCosine = cosine;
    best = PlanePairAxis{eigen->values[i], lifted - (DotN(lifted, offset) / SquaredNorm(offset)) * offset};
  }
  if (!best) return Fail(kFile, ErrorCode::kStepFailed, error);
  const auto direction = NormalizeVector(best->direction, error);
  if (!direction) return kFailed;
  return PlanePairAxis{best->scale, *direction};
}

struct PlanePair {
  std::array<Vec3, 2> planes;  // Each is the n of n·X = 1.
  double cameraPower;  // The squared distance of the camera from the beam's axis, less the beam's radius².
};

std::optional<PlanePair> SplitIntoPlanes(const Matrix3& cone, Vec3 offset, ErrorRecord& error) {
  const auto axis = FindPlanePairAxis(cone, offset, error);
  if (!axis) return kFailed;
  const double distance = std::sqrt(SquaredNorm(offset));
  const Vec3 outwards = offset / distance;
  const Vec3 across = Cross3(axis->direction, outwards);
  Matrix3 difference;
  std::ranges::transform(cone, DiagMatrix3(1, 1, 0), difference.begin(),
                         [&](double entry, double cylinder) { return entry / axis->scale - cylinder; });
  const Matrix3 pair = ConjugateMatrix3(difference, MatrixFromColumns(outwards, across, axis->direction));
  const double discriminant = Square(pair[1]) - pair[4] * pair[0];
  if (!(discriminant > 0)) return Fail(kFile, ErrorCode::kStepFailed, error);

  const auto plane = [&](double root) {
    return ((discriminant + pair[1] * root) / (distance * pair[4])) * outwards + (root / distance) * across;
  };
  const double root = std::sqrt(discriminant);
  return PlanePair{{plane(-root), plane(root)}, Square(distance) * pair[4] / discriminant};
}

/// The plane that the beam meets most squarely, in the camera frame.
std::optional<Vec3> ChooseFacingPlane(const PlanePair& pair, const Matrix3& beamFrame, Vec3 direction) {
  std::optional<Vec3> best;
  double largestCosine = 0;
  for (const Vec3 inBeamFrame : pair.planes) {
    const Vec3 plane = MatVec3(beamFrame, inBeamFrame);
    if (!(SquaredNorm(plane) > 0)) continue;
    const double cosine = DotN(plane, direction) / std::sqrt(SquaredNorm(plane));
    if (!(cosine > largestCosine)) continue;
    largestCosine = cosine;
    best = plane;
  }
  return best;
}

BeamDistance MeetPlane(const Beam& beam, Vec3 plane, double cameraPower) {
  const double length = std::sqrt(SquaredNorm(plane));
  const Vec3 normal = plane / length;
  const double approach = DotN(normal, beam.direction);
  const double squaredRadius =
      SquaredNorm(beam.origin) - Square(DotN(beam.origin, beam.direction)) - cameraPower;
  if (approach == 0 || !(squaredRadius > 0)) return {};
  const double t = (1 / length - DotN(normal, beam.origin)) / approach;
  return {.status = DepthStatus::kFromEllipse,
          .depth = beam.origin.z + t * beam.direction.z,
          .normal = normal,
          .planeOffset = 1 / length,
          .beamResidual = std::sqrt(squaredRadius)};
}

}  // namespace

std::optional<BeamDistances> TriangulateBeamSpots(const BeamSpots& spots, TriangulationMethod method,
                                                  const SensorGeometry& geometry, ErrorRecord& error) {
  if (!ValidateSensorGeometry(geometry, error)) return kFailed;
  const bool byEllipse = method == TriangulationMethod::kEllipse;
  const double focal = geometry.camera.focal;

  BeamDistances distances;
  for (size_t beam = 0; beam < spots.size(); ++beam) {
    const BeamSpot& spot = spots[beam];
    if (!spot.Found() || (byEllipse && spot.state != SpotState::kFromBlob)) continue;
    const auto distance = byEllipse ? TriangulateSpotEllipse(focal, geometry.beams[beam], spot, error)
                                    : TriangulateSpotCentre(focal, geometry.beams[beam], spot.centre, error);
    if (!distance) return kFailed;
    distances[beam] = *distance;
  }
  return distances;
}

std::optional<BeamDistance> TriangulateSpotCentre(double focal, const Beam& beam, Vec2 centre,
                                                  ErrorRecord& error) {
  const auto line = ProjectBeamLine(focal, beam);
  if (!line) return Fail(kFile, ErrorCode::kNotPossible, error);
  // The least-squares position of the centre along the line is 1 / depth.
  const Vec2 parallax = line->parallax;
  const double inverseDepth = DotN(centre - line->vanishingPoint, parallax) / SquaredNorm(parallax);
  if (!(inverseDepth > 0)) return BeamDistance{};
  return BeamDistance{.status = DepthStatus::kFromCentre, .depth = 1 / inverseDepth};
}

std::optional<BeamDistance> TriangulateSpotEllipse(double focal, const Beam& beam, const BeamSpot& spot,
                                                   ErrorRecord& error) {
  const auto conic = SpotEllipseConic(focal, spot);
  if (!conic) return BeamDistance{};
  const auto beamFrame = FrameFromAxis(beam.direction, error);
  if (!beamFrame) return kFailed;
  const Matrix3 cone = ConjugateMatrix3(*conic, *beamFrame);
  if (cone[8] == 0) return BeamDistance{};

  const Vec3 origin = MatTVec3(*beamFrame, beam.origin);
  const auto pair = SplitIntoPlanes(cone, {origin.x, origin.y, 0}, error);
  if (!pair) return kFailed;
  const auto plane = ChooseFacingPlane(*pair, *beamFrame, beam.direction);
  if (!plane) return Fail(kFile, ErrorCode::kNotPossible, error);
  return MeetPlane(beam, *plane, pair->cameraPower);
}

std::optional<Matrix3> SpotEllipseConic(double focal, const BeamSpot& spot) {
  if (!(spot.major > 0 && spot.minor > 0)) return std::nullopt;
  // The ellipse is (p − centre)ᵀ·M·(p − centre) = k, with k chosen so that M has the trace 2.
  const double k = 2 / (1 / Square(spot.minor) + 1 / Square(spot.major));
  const double majorSquared = Square(spot.major);
  const double minorSquared = Square(spot.minor);
  const Vec2 a{std::cos(spot.angle), std::sin(spot.angle)};
  const Vec2 b{-a.y, a.x};
  // M = k·(a·aᵀ ÷ major² + b·bᵀ ÷ minor²), entry by entry.
  const auto entry = [&](double aa, double bb) { return k * (aa / majorSquared + bb / minorSquared); };
  const double mixed = entry(a.x * a.y, b.x * b.y);
  const Vec2 top{entry(a.x * a.x, b.x * b.x), mixed};
  const Vec2 bottom{mixed, entry(a.y * a.y, b.y * b.y)};

  const Vec2 moved{DotN(top, spot.centre), DotN(bottom, spot.centre)};
  const Vec2 linear = moved / -focal;
  const double constant = (DotN(spot.centre, moved) - k) / Square(focal);
  return Matrix3{top.x, top.y, linear.x, bottom.x, bottom.y, linear.y, linear.x, linear.y, constant};
}

}  // namespace kel
