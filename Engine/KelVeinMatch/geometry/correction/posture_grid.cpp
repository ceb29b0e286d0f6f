// A ray for each pixel would cost more than the rest of a capture. Instead the surface is cut into triangles
// that stray from it by hundredths of a millimetre, and these are drawn onto the grid with their depths.
#include "geometry/correction/posture_grid.h"

#include <algorithm>

#include "base/numeric.h"
#include "geometry/pose/hand_model.h"
#include "geometry/pose/surface_model.h"

namespace kel {
namespace {

constexpr int kFacetsPerCell = 8;
constexpr Vec2 kFrameCentre = PixelPoint(kPostureFrame.width / 2, kPostureFrame.height / 2);

/// Lets neighbouring triangles overlap, so that rounding cannot drop a pixel on their common edge.
constexpr double kEdgeTolerance = 1e-9;

struct Vertex {
  Vec2 pixel;               // On the grid.
  double inverseDepth = 0;  // Unlike the depth, this is linear over the image of a triangle.
};

Vertex ToVertex(Vec3 point, const GridMapping& layout) {
  const Vec2 inFrame = kFrameCentre + kPostureFocalLength / kPosturePitch / point.z * point.Xy();
  return {{(inFrame.x - layout.box.x) * layout.output.width / layout.box.width,
           (inFrame.y - layout.box.y) * layout.output.height / layout.box.height},
          1 / point.z};
}

Plane<Vertex> Tessellate(const HandModel& model, const GridMapping& layout) {
  const SurfaceModel surface = BuildSurfaceModel(model.variant, model.grid);
  Plane<Vertex> vertices({kSurfaceCellsU * kFacetsPerCell + 1, kSurfaceCellsV * kFacetsPerCell + 1});
  for (int v = 0; v < vertices.Height(); ++v) {
    for (int u = 0; u < vertices.Width(); ++u) {
      vertices(u, v) = ToVertex(EvaluateSurface(surface, PixelPoint(u, v) / kFacetsPerCell), layout);
    }
  }
  return vertices;
}

/// The palm hides no part of itself, so no triangle needs to be tested against another's depth.
void DrawTriangle(const Vertex& a, const Vertex& b, const Vertex& c, const GridMapping& layout,
                  PostureGrid& grid) {
  const Vec2 toB = b.pixel - a.pixel;
  const Vec2 toC = c.pixel - a.pixel;
  const double inverseArea = 1 / Cross2(toB, toC);
  const auto [left, right] = std::minmax({a.pixel.x, b.pixel.x, c.pixel.x});
  const auto [top, bottom] = std::minmax({a.pixel.y, b.pixel.y, c.pixel.y});
  const int firstX = std::max(Ceil(left), 0);
  const int lastX = std::min(Floor(right), grid.Width() - 1);
  const int lastY = std::min(Floor(bottom), grid.Height() - 1);
  for (int y = std::max(Ceil(top), 0); y <= lastY; ++y) {
    for (int x = firstX; x <= lastX; ++x) {
      const Vec2 offset = PixelPoint(x, y) - a.pixel;
      const double shareB = Cross2(offset, toC) * inverseArea;
      const double shareC = Cross2(toB, offset) * inverseArea;
      const double shareA = 1 - shareB - shareC;
      if (!(std::min({shareA, shareB, shareC}) >= -kEdgeTolerance)) continue;
      const double depth = 1 / (shareA * a.inverseDepth + shareB * b.inverseDepth + shareC * c.inverseDepth);
      grid(x, y) = BackProject(Vec2{layout.X(x), layout.Y(y)} - kFrameCentre, depth);
    }
  }
}

}  // namespace

PostureGrid BuildPostureGrid(int side) {
  const GridMapping layout = PostureGridLayout(side);
  const Plane<Vertex> vertices = Tessellate(SetupHandModel(side), layout);
  PostureGrid grid(layout.output);
  for (int v = 0; v + 1 < vertices.Height(); ++v) {
    for (int u = 0; u + 1 < vertices.Width(); ++u) {
      DrawTriangle(vertices(u, v), vertices(u + 1, v), vertices(u, v + 1), layout, grid);
      DrawTriangle(vertices(u + 1, v + 1), vertices(u, v + 1), vertices(u + 1, v), layout, grid);
    }
  }
  return grid;
}

}  // namespace kel
