/*
 * Finds the surface coordinates (u, v) where a ray meets the spline surface. `SearchMesh` tests
 * the ray against the triangles for a first estimate, and `Refine` improves it with damped Newton
 * steps on the miss that `RayMiss` computes in the two axes across the ray. Both stages tolerate a
 * margin beyond the border, but `IntersectSurface` accepts only a final point on the surface
 * itself. `RayMiss` caches projected cells for a single ray, so each ray needs its own.
 */
#include "geometry/pose/ray_intersection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

/// The spline bulges beyond its mesh, so both stages look this far beyond the border, in cells.
constexpr double kMargin = 0.3;
// Only the starting value of the search. It exceeds the margin, so a search that finds no triangle
// ends as a miss.
constexpr double kFarOutside = 2;

constexpr int kMaxNewtonSteps = 12;
constexpr double kMinStepLength = 0.125;
constexpr double kShareOfRoom = 0.9;
constexpr double kMaxSquaredMiss = 0.02;

bool IsOnSurface(Vec2 uv, double margin) {
  return uv.x >= -margin && uv.x <= kSurfaceCellsU + margin && uv.y >= -margin &&
         uv.y <= kSurfaceCellsV + margin;
}

/// (β, γ) of the point where the ray passes the triangle's plane from the permitted side.
std::optional<Vec2> CrossTrianglePlane(const MeshTriangle& triangle, Vec3 origin, Vec3 direction) {
  // A positive product means that the ray runs along the normal, which is the permitted side. It
  // also keeps the division below away from zero, and a distance that is not positive lies behind
  // the origin.
  const double approach = DotN(triangle.normal, direction);
  if (!(triangle.inverseSquaredNormal > 0 && approach > 0)) return std::nullopt;
  const double distance = (triangle.planeOffset - DotN(triangle.normal, origin)) / approach;
  if (!(distance > 0)) return std::nullopt;
  const Vec3 point = origin + distance * direction - triangle.base;
  // Solves point = β·e1 + γ·e2 from the two dot products. With e1 = (1, 0, 0), e2 = (0, 2, 0) and
  // point (0.5, 0.5, 0), these are 0.5 and 1, and the result is β = (0.5·4) / 4 = 0.5 and γ =
  // (1·1) / 4 = 0.25.
  const double along1 = DotN(point, triangle.e1);
  const double along2 = DotN(point, triangle.e2);
  return triangle.inverseSquaredNormal * Vec2{along1 * triangle.e2e2 - triangle.e1e2 * along2,
                                              along2 * triangle.e1e1 - triangle.e1e2 * along1};
}

/// The first triangle that the ray passes strictly inside, else the one that it misses by least.
std::optional<Vec2> SearchMesh(const SurfaceModel& surface, Vec3 origin, Vec3 direction) {
  double leastOutside = kFarOutside;
  Vec2 estimate;
  for (int index = 0; index < 2 * kSurfaceCellCount && leastOutside >= 0; ++index) {
    const SurfaceCell cell{index / 2 / kSurfaceCellsV, index / 2 % kSurfaceCellsV};
    const int half = index % 2;
    auto offset = CrossTrianglePlane(surface.mesh[cell.Index()][half], origin, direction);
    if (!offset) continue;
    // Negative strictly inside the triangle, which ends the loop, and positive outside. (0.2, 0.3)
    // gives -0.2, while (0.6, 0.5) gives 0.1 and serves as an estimate if no other triangle does
    // better.
    const double outside = std::max({-offset->x, -offset->y, offset->x + offset->y - 1});
    if (!(outside < leastOutside)) continue;
    leastOutside = outside;
    // In a mirrored surface β runs along v and γ along u, so they change places to give a (u, v)
    // offset.
    if (surface.variant == SurfaceVariant::kMirrored) std::swap(offset->x, offset->y);
    // The second half is measured backwards from the opposite corner: at corner (2, 1), an offset
    // of (0.2, 0.3) means (2.2, 1.3) in the first half and (2.8, 1.7) in the second.
    estimate = half == 0 ? cell.Corner() + *offset : cell.Corner() + Vec2{1, 1} - *offset;
  }
  if (leastOutside > kMargin) return std::nullopt;
  return estimate;
}

Vec2 Absolute(Vec2 a) { return {std::abs(a.x), std::abs(a.y)}; }

struct NewtonPoint {
  Vec2 uv;
  double squaredMiss = 0;
  double squaredScale = 0;  // Of the numbers that were summed, which bounds the rounding error of the miss.
  Vec2 step;

  // True once the miss is no larger than the rounding error of its own sum, where further steps
  // would only follow noise.
  bool Converged() const { return squaredScale * Square(kEpsilon) >= squaredMiss; }
};

/// F(u, v): how far S(u, v) lies beside the ray, along the two axes across it.
class RayMiss {
 public:
  RayMiss(const SurfaceModel& surface, const RayFrame& frame, Vec3 origin)
      : surface_(surface), frame_(frame), origin_(frame.Across(origin)) {}

  // Nothing where the ray grazes the surface or sees its wrong side.
  std::optional<NewtonPoint> At(Vec2 uv) {
    const SurfaceCell cell = SurfaceCell::At(uv);
    const ProjectedCell& projected = Project(cell.Index());
    const auto [s, t] = uv - cell.Corner();
    const Vec2 byU = EvaluateBicubic(projected.polynomial, MonomialSlopes(s), MonomialValues(t));
    const Vec2 byV = EvaluateBicubic(projected.polynomial, MonomialValues(s), MonomialSlopes(t));
    const double determinant = Cross2(byU, byV);
    const double facing = surface_.variant == SurfaceVariant::kDirect ? determinant : -determinant;
    // The threshold is the rounding error of the determinant's two products. Below it the sign,
    // and so the side of the surface, cannot be told, and the division for the step would be
    // unreliable.
    if (!(facing > kEpsilon * (std::abs(byU.x * byV.y) + std::abs(byU.y * byV.x)))) return std::nullopt;

    const Vec2 miss = EvaluateBicubic(projected.polynomial, MonomialValues(s), MonomialValues(t)) - origin_;
    // Sums the absolute values of all terms, so that terms of opposite sign cannot cancel and hide
    // the rounding error.
    const Vec2 scale = Absolute(origin_) + EvaluateBicubic(projected.magnitudes, MonomialValues(std::abs(s)),
                                                           MonomialValues(std::abs(t)));
    // The step solves byU·x + byV·y = -miss by Cramer's rule. For byU = (2, 0), byV = (0, 4) and
    // miss (1, 2), the determinant is 8 and the step is (-0.5, -0.5), which cancels the miss.
    return NewtonPoint{uv, SquaredNorm(miss), SquaredNorm(scale),
                       Vec2{Cross2(byV, miss), Cross2(miss, byU)} / determinant};
  }

 private:
  struct ProjectedCell {
    Bicubic<Vec2> polynomial;
    Bicubic<Vec2> magnitudes;
  };

  // Projects a cell's coefficients on first use. The projection is linear, so the projected
  // polynomial gives the same point as projecting the evaluated spline, and later steps in that
  // cell reuse it.
  const ProjectedCell& Project(int index) {
    std::optional<ProjectedCell>& cell = cache_[index];
    if (cell) return *cell;
    cell = ProjectedCell{};
    for (int p = 0; p < 4; ++p) {
      for (int q = 0; q < 4; ++q) {
        cell->polynomial[p][q] = frame_.Across(surface_.cells[index][p][q]);
        cell->magnitudes[p][q] = Absolute(cell->polynomial[p][q]);
      }
    }
    return *cell;
  }

  // Held by reference: the surface must outlive this object.
  const SurfaceModel& surface_;
  RayFrame frame_;
  Vec2 origin_;
  std::array<std::optional<ProjectedCell>, kSurfaceCellCount> cache_;
};

// The multiple of the step that uses nine tenths of the room to the margin. From 4.8 with a step
// of 1 and 5 cells, the bound is 5.3 and the result 0.9·0.5 = 0.45. A zero step sets no limit.
double LongestStep(double position, double step, int cellCount) {
  if (step == 0) return 1;
  const double bound = step > 0 ? cellCount + kMargin : -kMargin;
  return kShareOfRoom * (bound - position) / step;
}

/// Halves the Newton step until it brings the surface point nearer to the ray.
std::optional<NewtonPoint> TakeDampedStep(RayMiss& miss, const NewtonPoint& from) {
  double length = std::min({1.0, LongestStep(from.uv.x, from.step.x, kSurfaceCellsU),
                            LongestStep(from.uv.y, from.step.y, kSurfaceCellsV)});
  // A full step is tried at 1, 0.5, 0.25 and 0.125. If the room already limits it to less than
  // 0.125, nothing is tried.
  for (; length >= kMinStepLength; length /= 2) {
    const Vec2 uv = from.uv + length * from.step;
    if (!IsOnSurface(uv, kMargin)) continue;
    const auto trial = miss.At(uv);
    if (trial && trial->squaredMiss < from.squaredMiss) return trial;
  }
  return std::nullopt;
}

std::optional<Vec2> Refine(RayMiss& miss, Vec2 estimate) {
  auto current = miss.At(estimate);
  // Where the estimate itself grazes the surface or sees its wrong side, the middle of its cell
  // gets one chance as a start.
  if (!current) current = miss.At(SurfaceCell::At(estimate).Corner() + Vec2{0.5, 0.5});
  if (!current) return std::nullopt;
  for (int steps = 0; steps < kMaxNewtonSteps; ++steps) {
    const auto next = current->Converged() ? std::nullopt : TakeDampedStep(miss, *current);
    // Reached on convergence or when no shorter step helps; either way the point counts if it lies
    // within about 0.14 of the ray. Running out of steps gives nothing.
    if (!next) return current->squaredMiss <= kMaxSquaredMiss ? std::optional(current->uv) : std::nullopt;
    current = next;
  }
  return std::nullopt;
}

}  // namespace

std::optional<RayFrame> MakeRayFrame(Vec3 direction, ErrorRecord& error) {
  const auto unit = NormalizeVector(direction, error);
  if (!unit) return kFailed;
  const auto frame = FrameFromAxis(*unit, error);
  if (!frame) return kFailed;
  const Matrix3& m = *frame;
  // Entries 0, 3, 6 and 1, 4, 7 are the first two columns of the row-major matrix, the axes across
  // the ray.
  return RayFrame{{m[0], m[3], m[6]}, {m[1], m[4], m[7]}, *unit};
}

std::optional<Vec2> IntersectSurface(const SurfaceModel& surface, Vec3 origin, Vec3 direction,
                                     ErrorRecord& error) {
  const auto frame = MakeRayFrame(direction, error);
  if (!frame) return std::nullopt;
  const auto estimate = SearchMesh(surface, origin, frame->direction);
  if (!estimate) return std::nullopt;
  RayMiss miss(surface, *frame, origin);
  const auto uv = Refine(miss, *estimate);
  // The margin only helped the search: a point refined to u = -0.1 is a miss.
  return uv && IsOnSurface(*uv, 0) ? uv : std::nullopt;
}

}  // namespace kel
