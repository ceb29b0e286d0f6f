#include "matching/homography.h"

namespace kel {
namespace {

MappedPoint MapForward(Vec2 p, const MatchTransform& h) {
  const auto [u, v, w] = ToHomogeneous(p, h);
  if (w == 0) return {};
  const double x = u / w;
  const double y = v / w;
  return {{x, y},
          {p.x / w, p.y / w, 1 / w, 0, 0, 0, -x * p.x / w, -x * p.y / w},
          {0, 0, 0, p.x / w, p.y / w, 1 / w, -y * p.x / w, -y * p.y / w}};
}

/// The pre-image (X, Y) of (x, y) solves
///   F₁ = h0 X + h1 Y + h2 − x (h6 X + h7 Y + 1) = 0,   F₂ = h3 X + h4 Y + h5 − y (h6 X + h7 Y + 1) = 0,
/// so its derivative is −J⁻¹ ∂F/∂h, where J = ∂F/∂(X, Y) has the determinant w.
MappedPoint MapBackward(Vec2 p, const MatchTransform& h, const MatchTransform& adjugate) {
  const auto [u, v, w] = ToHomogeneous(p, adjugate);
  if (w == 0) return {};
  const double x = u / w;
  const double y = v / w;
  const auto row = [&](double ofFirst, double ofSecond) -> TransformGradient {
    const double ofLast = -(p.x * ofFirst + p.y * ofSecond);
    return {ofFirst * x, ofFirst * y, ofFirst, ofSecond * x, ofSecond * y, ofSecond, ofLast * x, ofLast * y};
  };
  const double reciprocal = 1 / w;
  return {{x, y},
          row((p.y * h[7] - h[4]) * reciprocal, (h[1] - p.x * h[7]) * reciprocal),
          row((h[3] - p.y * h[6]) * reciprocal, (p.x * h[6] - h[0]) * reciprocal)};
}

}  // namespace

void MapPointsHomography(std::span<const Vec2> points, const MatchTransform& h,
                         std::span<MappedPoint> mapped) {
  for (size_t i = 0; i < points.size(); ++i) mapped[i] = MapForward(points[i], h);
}

HomographyInverse InvertHomography(const MatchTransform& h) {
  const MatchTransform adjugate = Adjugate(h);
  HomographyInverse result = {.determinant = adjugate[6] * h[2] + adjugate[7] * h[5] + adjugate[8] * h[8]};
  if (result.determinant == 0) return result;
  for (size_t i = 0; i < adjugate.size(); ++i) result.inverse[i] = adjugate[i] / result.determinant;
  return result;
}

HomographyInverse InvertHomographyPoints(std::span<const Vec2> points, const MatchTransform& h,
                                         std::span<MappedPoint> mapped) {
  const MatchTransform adjugate = Adjugate(h);
  for (size_t i = 0; i < points.size(); ++i) mapped[i] = MapBackward(points[i], h, adjugate);
  return InvertHomography(h);
}

}  // namespace kel
