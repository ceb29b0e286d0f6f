// Mapping points through a projective transform, with the derivatives that a descent over it needs.
//
// Every function here takes the transform's last entry to be 1.
#pragma once

#include <array>
#include <span>

#include "matching/transform.h"

namespace kel {

/// Derivatives with respect to the first eight entries of a transform.
using TransformGradient = std::array<double, 8>;

/// Both coordinates of a point that goes to infinity.
inline constexpr double kUnmappable = 0x1p52;

/// A mapped point and the derivatives of its two coordinates. The default is the unmappable point.
struct MappedPoint {
  Vec2 position = {kUnmappable, kUnmappable};
  TransformGradient rowX{};
  TransformGradient rowY{};
};

struct HomographyInverse {
  double determinant = 0;
  MatchTransform inverse{};  ///< All zero when the determinant is.
};

/// The product (u, v, w) of `h` and (x, y, 1).
constexpr std::array<double, 3> ToHomogeneous(Vec2 p, const MatchTransform& h) {
  return {h[0] * p.x + h[1] * p.y + h[2], h[3] * p.x + h[4] * p.y + h[5], h[6] * p.x + h[7] * p.y + h[8]};
}

/// Maps a point without derivatives. Here `h` may have any last entry, so an adjugate maps backwards.
constexpr Vec2 ProjectPoint(Vec2 p, const MatchTransform& h) {
  const auto [u, v, w] = ToHomogeneous(p, h);
  return w == 0 ? Vec2{kUnmappable, kUnmappable} : Vec2{u / w, v / w};
}

/// Maps `points` through `h` into `mapped`, which has the same length.
void MapPointsHomography(std::span<const Vec2> points, const MatchTransform& h,
                         std::span<MappedPoint> mapped);

HomographyInverse InvertHomography(const MatchTransform& h);

/// Maps `points` through the inverse of `h`. The derivatives are with respect to the entries of `h` itself.
HomographyInverse InvertHomographyPoints(std::span<const Vec2> points, const MatchTransform& h,
                                         std::span<MappedPoint> mapped);

}  // namespace kel
