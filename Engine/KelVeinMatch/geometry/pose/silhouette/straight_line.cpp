/*
 * Fits, intersects and bisects lines that are kept both as an equation and as a direction.
 * `FromEquation` fills in only the equation, so `FitStraightLine` and `BisectLines` must call
 * `SetDirection` before they hand a line out; the crossings depend on that direction.
 */
#include "geometry/pose/silhouette/straight_line.h"

#include <cmath>

#include "base/numeric.h"

namespace kel {
namespace {

/// Lines whose angles differ by rounding alone meet so far away that no digit of the point is of use.
constexpr double kParallelSine = 1e-9;

Vec2 UnitVectorAt(double angle) { return {std::cos(angle), std::sin(angle)}; }

// Rows grow downwards, so a positive angle points down the image; half a turn back gives the same
// line pointing up.
double PointingUp(double angle) { return angle > 0 ? angle - kPi : angle; }

/// Scales the equation of a line along an axis to y = c or x = c. The direction is left to the caller.
std::optional<StraightLine> FromEquation(double a, double b, double c) {
  if (a == 0 && b == 0) return std::nullopt;
  if (a == 0) return StraightLine{.a = 0, .b = 1, .c = c / b};
  if (b == 0) return StraightLine{.a = 1, .b = 0, .c = c / a};
  return StraightLine{.a = a, .b = b, .c = c};
}

void SetDirection(double angle, StraightLine& line) {
  line.angle = angle;
  line.direction = UnitVectorAt(angle);
}

Vec2 Intercept(const StraightLine& line) {
  return line.a != 0 ? Vec2{line.c / line.a, 0} : Vec2{0, line.c / line.b};
}

std::optional<Vec2> Intersect(const StraightLine& first, const StraightLine& second) {
  // The cross product of two unit vectors is the sine of the angle between them.
  if (std::abs(Cross2(first.direction, second.direction)) < kParallelSine) return std::nullopt;
  return Solve2x2({first.a, first.b, second.a, second.b}, {first.c, second.c});
}

}  // namespace

Vec2 StraightLine::Normal() const { return UnitVectorAt(angle + kPi / 2); }

double StraightLine::DistanceTo(Vec2 point) const {
  // The equation is not normalised: for 0.03x + 0.04y = 1 the origin gives 1 / 0.05 = 20.
  return std::abs(a * point.x + b * point.y - c) / std::sqrt(a * a + b * b);
}

int StraightLine::ColumnAt(int row) const { return Truncate<int16_t>((c - b * row) / a + 0.5); }

std::optional<StraightLine> FitStraightLine(std::span<const Vec2> points) {
  if (points.size() < 2) return std::nullopt;
  Vec2 sum;
  double xx = 0;
  double xy = 0;
  double yy = 0;
  for (const Vec2 point : points) {
    sum = sum + point;
    xx += point.x * point.x;
    xy += point.x * point.y;
    yy += point.y * point.y;
  }

  std::optional<StraightLine> line;
  if (const auto normal = Solve2x2({xx, xy, xy, yy}, sum)) {
    line = FromEquation(normal->x, normal->y, 1);
  } else if (const double length = std::sqrt(xx + yy); length > 0) {
    // Points on a line through the origin make the system singular, since no a and b give 1 there.
    // For (1, 2) and (2, 4), xx = 5 and yy = 20 give −0.894x + 0.447y = 0. The roots carry no
    // sign, so x and y must not differ in theirs, as holds for pixels.
    line = FromEquation(-std::sqrt(yy) / length, std::sqrt(xx) / length, 0);
  }
  // The inner call brings the normal's angle to at most 0, so that after the quarter turn one more
  // fold is enough. For x = 5 the angle goes from 0 to π/2 and then to −π/2, straight up.
  if (line) SetDirection(PointingUp(PointingUp(std::atan2(line->b, line->a)) + kPi / 2), *line);
  return line;
}

std::optional<Vec2> CrossAtRightAngles(const StraightLine& axis, Vec2 point, const StraightLine& line) {
  // The second equation holds for the points level with `point` along the axis, so `point` need
  // not lie on the axis itself.
  return Solve2x2({line.a, line.b, axis.direction.x, axis.direction.y},
                  {line.c, DotN(axis.direction, point)});
}

std::optional<StraightLine> BisectLines(const StraightLine& first, const StraightLine& second,
                                        double weight) {
  const double angle = PointingUp((1 - weight) * first.angle + weight * second.angle);
  const Vec2 normal = UnitVectorAt(angle + kPi / 2);
  // Parallel lines have no common point, so their intercepts are averaged: x = 10 and x = 50 with
  // weight 0.5 give (30, 0).
  const Vec2 through =
      Intersect(first, second).value_or((1 - weight) * Intercept(first) + weight * Intercept(second));
  auto line = FromEquation(normal.x, normal.y, DotN(normal, through));
  if (line) SetDirection(angle, *line);
  return line;
}

}  // namespace kel
