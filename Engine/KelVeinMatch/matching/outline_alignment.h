// Aligning two closed outlines by the directions of their edges.
#pragma once

#include <optional>
#include <span>

#include "base/error_record.h"
#include "matching/transform.h"

namespace kel {

/// A vertex of a polygon with the edge that leaves it.
struct OutlineVertex {
  Vec2 position;
  double weight = 1;     ///< A vertex whose weight is not positive takes no part in a fit.
  double direction = 0;  ///< Of the edge, in radians within (−π, π].
};

using OutlineShape = EngineVector<OutlineVertex>;

/// Maps p to (r.x p.x − r.y p.y, r.y p.x + r.x p.y) + translation, where r is `rotation`.
struct Similarity {
  Vec2 rotation;  ///< The scale times (cos θ, sin θ).
  Vec2 translation;
};

/// `weights` is empty or has one entry per vertex. Code 2 for fewer than three vertices or a value that is
/// not finite, 259 when fewer than two weights are positive.
std::optional<OutlineShape> CreateOutlineShape(std::span<const Vec2> vertices,
                                               std::span<const double> weights, ErrorRecord& error);

/// The similarity that lays `b` best onto `a`. The rotations tried are the differences between their edge
/// directions, more than a `clusters`-th of a turn apart (all of them when `clusters` is below 1). Code 2
/// when fewer than six points correspond, 4 when no rotation gives a fit.
std::optional<Similarity> AlignOutlines(const OutlineShape& a, const OutlineShape& b, int clusters,
                                        ErrorRecord& error);

}  // namespace kel
