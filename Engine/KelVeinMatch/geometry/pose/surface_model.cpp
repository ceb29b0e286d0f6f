/*
 * Turns a grid of points into a smooth surface that passes through them, and into a triangle mesh
 * over the same points. `BuildSurfaceModel` first solves for the spline's control net, then
 * expands each cell into a bicubic polynomial and splits it into two triangles. `EvaluateSurface`
 * and `DifferentiateSurface` afterwards only look up a cell and evaluate its polynomial at the
 * position within it.
 */
#include "geometry/pose/surface_model.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "base/numeric.h"

namespace kel {
namespace {

/// The four uniform cubic B-splines over a cell, as coefficients of 1, x, x², x³.
constexpr std::array<Monomials, 4> kBasis{
    {{1.0 / 6, -0.5, 0.5, -1.0 / 6}, {2.0 / 3, 0, -1, 0.5}, {1.0 / 6, 0.5, 0.5, -0.5}, {0, 0, 0, 1.0 / 6}}};

/// Solves q[r−1] + 4·q[r] + q[r+1] = 6·d[r], where the first and the last q count twice.
template <size_t kCount>
std::array<Vec3, kCount> InterpolatingControls(const std::array<Vec3, kCount>& d) {
  // Elimination runs forwards and substitution backwards. The outermost q stands in for its
  // missing neighbour, which makes the first and last pivots start from 5 instead of 4. Equal
  // points d give q = d, as 6q = 6d.
  std::array<double, kCount> inversePivots{1.0 / 5};
  std::array<Vec3, kCount> q{inversePivots[0] * (6 * d[0])};
  for (size_t r = 1; r < kCount; ++r) {
    inversePivots[r] = 1 / ((r + 1 < kCount ? 4 : 5) - inversePivots[r - 1]);
    q[r] = inversePivots[r] * (6 * d[r] - q[r - 1]);
  }
  // The index is unsigned, so it is tested before it is decremented; the loop runs from `kCount` −
  // 2 down to 0.
  for (size_t r = kCount - 1; r-- > 0;) q[r] = q[r] - inversePivots[r] * q[r + 1];
  return q;
}

SurfaceGrid ControlNet(const SurfaceGrid& grid) {
  SurfaceGrid net;
  for (int j = 0; j <= kSurfaceCellsV; ++j) {
    std::array<Vec3, kSurfaceCellsU + 1> column;
    for (int i = 0; i <= kSurfaceCellsU; ++i) column[i] = grid[i][j];
    column = InterpolatingControls(column);
    for (int i = 0; i <= kSurfaceCellsU; ++i) net[i][j] = column[i];
  }
  // The spline is a product of one in u and one in v, so the rows can be solved on the result of
  // the columns.
  for (auto& row : net) row = InterpolatingControls(row);
  return net;
}

Bicubic<Vec3> CellPolynomial(const SurfaceGrid& net, SurfaceCell cell) {
  Bicubic<Vec3> polynomial{};
  for (int a = 0; a < 4; ++a) {
    // Clamping repeats the border controls: cell 0 uses 0, 0, 1, 2. This has to match the doubled
    // ends in `InterpolatingControls`, or the surface would miss the grid points at its border.
    const auto& controls = net[std::clamp(cell.i + a - 1, 0, kSurfaceCellsU)];
    std::array<Vec3, 4> alongT{};
    for (int b = 0; b < 4; ++b) {
      const Vec3 control = controls[std::clamp(cell.j + b - 1, 0, kSurfaceCellsV)];
      for (int q = 0; q < 4; ++q) alongT[q] = alongT[q] + kBasis[b][q] * control;
    }
    for (int p = 0; p < 4; ++p) {
      // `polynomial[p][q]` belongs to s^p · t^q, with s and t counted from the cell's corner.
      for (int q = 0; q < 4; ++q) polynomial[p][q] = polynomial[p][q] + kBasis[a][p] * alongT[q];
    }
  }
  return polynomial;
}

MeshTriangle MakeTriangle(SurfaceVariant variant, Vec3 base, Vec3 alongU, Vec3 alongV) {
  Vec3 e1 = alongU - base;
  Vec3 e2 = alongV - base;
  // Swapping the edges reverses the normal. In a mirrored model `e1` therefore runs along v and
  // `e2` along u.
  if (variant == SurfaceVariant::kMirrored) std::swap(e1, e2);
  const Vec3 normal = Cross3(e1, e2);
  const double squaredNormal = SquaredNorm(normal);
  return {.base = base,
          .e1 = e1,
          .e2 = e2,
          .e1e1 = SquaredNorm(e1),
          .e2e2 = SquaredNorm(e2),
          .e1e2 = DotN(e1, e2),
          .normal = normal,
          .inverseSquaredNormal = squaredNormal > 0 ? 1 / squaredNormal : 0,
          .planeOffset = DotN(normal, base)};
}

}  // namespace

SurfaceCell SurfaceCell::At(Vec2 uv) {
  return {std::clamp(Truncate(uv.x), 0, kSurfaceCellsU - 1),
          std::clamp(Truncate(uv.y), 0, kSurfaceCellsV - 1)};
}

SurfaceModel BuildSurfaceModel(SurfaceVariant variant, const SurfaceGrid& grid) {
  const SurfaceGrid net = ControlNet(grid);
  SurfaceModel surface{variant, EngineVector<Bicubic<Vec3>>(kSurfaceCellCount),
                       SurfaceMesh(kSurfaceCellCount)};
  for (int i = 0; i < kSurfaceCellsU; ++i) {
    for (int j = 0; j < kSurfaceCellsV; ++j) {
      const SurfaceCell cell{i, j};
      surface.cells[cell.Index()] = CellPolynomial(net, cell);
      surface.mesh[cell.Index()] = {
          MakeTriangle(variant, grid[i][j], grid[i + 1][j], grid[i][j + 1]),
          MakeTriangle(variant, grid[i + 1][j + 1], grid[i][j + 1], grid[i + 1][j])};
    }
  }
  return surface;
}

Vec3 EvaluateSurface(const SurfaceModel& surface, Vec2 uv) {
  const SurfaceCell cell = SurfaceCell::At(uv);
  const auto [s, t] = uv - cell.Corner();
  return EvaluateBicubic(surface.cells[cell.Index()], MonomialValues(s), MonomialValues(t));
}

SurfaceDerivatives DifferentiateSurface(const SurfaceModel& surface, Vec2 uv) {
  const SurfaceCell cell = SurfaceCell::At(uv);
  const Bicubic<Vec3>& polynomial = surface.cells[cell.Index()];
  const auto [s, t] = uv - cell.Corner();
  return {.point = EvaluateBicubic(polynomial, MonomialValues(s), MonomialValues(t)),
          .u = EvaluateBicubic(polynomial, MonomialSlopes(s), MonomialValues(t)),
          .v = EvaluateBicubic(polynomial, MonomialValues(s), MonomialSlopes(t)),
          .uu = EvaluateBicubic(polynomial, MonomialCurvatures(s), MonomialValues(t)),
          .uv = EvaluateBicubic(polynomial, MonomialSlopes(s), MonomialSlopes(t)),
          .vv = EvaluateBicubic(polynomial, MonomialValues(s), MonomialCurvatures(t))};
}

}  // namespace kel
