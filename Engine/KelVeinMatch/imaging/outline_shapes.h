// Shapes made of point lists: convex hulls and star-shaped outlines. x runs to the right, y downwards.
#pragma once

#include <optional>
#include <span>

#include "base/error_record.h"
#include "base/plane.h"
#include "platform/allocators.h"

namespace kel {

using Outline = EngineVector<PixelPosition>;

/// The corners of the convex hull, clockwise on the screen from the right end of its top row.
Outline ConvexHull(std::span<const PixelPosition> points);

/// The first of the mask's outlines with the most points; empty without any. Fails as `TraceContours` does.
std::optional<Outline> LongestOutline(ImageView mask, ErrorRecord& error);

/// The first pixel farthest from the background and from the outside of the image. Code 2 for a side below 3.
std::optional<PixelPosition> FindDeepestPoint(ImageView mask, ErrorRecord& error);

struct StarShape {
  Outline outline;          ///< Clockwise on the screen, from the point nearest the centre.
  int nearestDistance = 0;  ///< Of that point, rounded.
};

/// The inner outline of a point set as seen from `centre`: the points that no nearer point at a similar angle
/// hides. Code 2 for fewer than 3 points, code 4 when fewer than 3 remain.
std::optional<StarShape> StarOutline(std::span<const PixelPosition> points, PixelPosition centre,
                                     ErrorRecord& error);

/// Sets the triangles between `centre` and each pair of neighbouring points. Code 2 for a side below 3 or
/// fewer than 3 points.
Status DrawStarPolygon(MutableImageView mask, std::span<const PixelPosition> outline, PixelPosition centre,
                       ErrorRecord& error);

}  // namespace kel
