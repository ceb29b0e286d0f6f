// A smooth surface through a grid of 9 × 7 points: a uniform bicubic B-spline, with a coarse mesh beside it.
//
// Surface coordinates (u, v) travel as a `Vec2`; the grid point [i][j] lies at (i, j).
#pragma once

#include <array>

#include "base/small_matrix.h"
#include "geometry/pose/bicubic.h"
#include "platform/allocators.h"

namespace kel {

inline constexpr int kSurfaceCellsU = 8;
inline constexpr int kSurfaceCellsV = 6;
inline constexpr int kSurfaceCellCount = kSurfaceCellsU * kSurfaceCellsV;

using SurfaceGrid = std::array<std::array<Vec3, kSurfaceCellsV + 1>, kSurfaceCellsU + 1>;

/// Rays may enter a surface from one side only: along S_u × S_v, or against it in the mirrored variant.
enum class SurfaceVariant { kDirect = 0, kMirrored = 1 };

/// The square of surface coordinates from (i, j) to (i + 1, j + 1).
struct SurfaceCell {
  int i = 0;
  int j = 0;

  /// The cell of a position; beyond the surface, the nearest one.
  static SurfaceCell At(Vec2 uv);

  constexpr int Index() const { return kSurfaceCellsV * i + j; }
  constexpr Vec2 Corner() const { return PixelPoint(i, j); }
};

/// The points base + β·e1 + γ·e2, with what a ray test needs of them.
struct MeshTriangle {
  Vec3 base;
  Vec3 e1;
  Vec3 e2;
  double e1e1 = 0;
  double e2e2 = 0;
  double e1e2 = 0;
  Vec3 normal;                      ///< e1 × e2: rays run along it.
  double inverseSquaredNormal = 0;  ///< 0 for a triangle without area.
  double planeOffset = 0;           ///< normal·base.
};

/// For each cell by its index, the triangle at its corner and the opposite one.
using SurfaceMesh = EngineVector<std::array<MeshTriangle, 2>>;

struct SurfaceModel {
  SurfaceVariant variant = SurfaceVariant::kDirect;
  EngineVector<Bicubic<Vec3>> cells;  ///< By index, each in coordinates from its own corner.
  SurfaceMesh mesh;
};

/// A surface point with its first and second partial derivatives.
struct SurfaceDerivatives {
  Vec3 point;
  Vec3 u;
  Vec3 v;
  Vec3 uu;
  Vec3 uv;
  Vec3 vv;
};

/// The surface that passes through every point of the grid.
SurfaceModel BuildSurfaceModel(SurfaceVariant variant, const SurfaceGrid& grid);

/// S(u, v). Beyond the grid, the border cells' polynomials continue.
Vec3 EvaluateSurface(const SurfaceModel& surface, Vec2 uv);

/// S(u, v) with its derivatives.
SurfaceDerivatives DifferentiateSurface(const SurfaceModel& surface, Vec2 uv);

}  // namespace kel
