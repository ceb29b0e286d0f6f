// Straight lines in the image plane.
#pragma once

#include <optional>
#include <span>

#include "base/small_matrix.h"

namespace kel {

/// The points with a·x + b·y = c.
struct StraightLine {
  double a = 1;
  double b = 0;
  double c = 0;
  double angle = 0;  ///< Of the direction, in (−π, 0] radians: it points up the image.
  Vec2 direction;    ///< Of unit length.

  /// The unit vector a quarter turn on from the direction: it points to the right.
  Vec2 Normal() const;
  double DistanceTo(Vec2 point) const;
  /// The nearest column in a row, saturated. `a` must not be 0.
  int ColumnAt(int row) const;
};

/// The least-squares solution of a·x + b·y = 1, or the line through the origin on which all points lie.
/// Nothing for fewer than two points, or when they determine no line.
std::optional<StraightLine> FitStraightLine(std::span<const Vec2> points);

/// Where the line through `point` at right angles to `axis` meets `line`; nothing when it does not.
std::optional<Vec2> CrossAtRightAngles(const StraightLine& axis, Vec2 point, const StraightLine& line);

/// The foot of the perpendicular from `point`.
inline std::optional<Vec2> FootOn(const StraightLine& line, Vec2 point) {
  return CrossAtRightAngles(line, point, line);
}

/// The line that divides the angle between two lines, or the strip between parallel ones: `first` for weight
/// 0, `second` for weight 1.
std::optional<StraightLine> BisectLines(const StraightLine& first, const StraightLine& second, double weight);

}  // namespace kel
