/*
 * Packs a line's undirected slope into one byte, carries it through a transform and measures the
 * angle to another such code the short way round the half turn.
 */
#include "matching/direction_code.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr int kCodeCount = 255;
constexpr uint8_t kVertical = 128;
constexpr double kCodesPerRadian = kCodeCount / kPi;

/// A direction is measured between the points this many steps before and after.
constexpr size_t kDirectionReach = 3;

uint8_t DirectionCodeOf(double dx, double dy) {
  if (dx == 0) return kVertical;
  double angle = std::atan(dy / dx);
  if (angle < 0) angle += kPi;
  // The remainder folds an angle that rounds up to 255 back to 0, so a real direction never reads
  // as undefined.
  return static_cast<uint8_t>(Round(angle * kCodesPerRadian) % kCodeCount);
}

Vec2 UnitVector(uint8_t code) {
  const bool descending = code < kVertical;
  const double angle = kPi * (descending ? code : kCodeCount - code) / kCodeCount;
  return {std::cos(angle), descending ? std::sin(angle) : -std::sin(angle)};
}

}  // namespace

uint8_t DirectionCodeAt(std::span<const Point> line, size_t index) {
  if (index < kDirectionReach || index + kDirectionReach >= line.size()) return kUndefinedDirection;
  const Point from = line[index - kDirectionReach];
  const Point to = line[index + kDirectionReach];
  // A line that folds back on itself would otherwise pass as vertical, since dx is 0.
  if (from == to) return kUndefinedDirection;
  return DirectionCodeOf(to.x - from.x, to.y - from.y);
}

uint8_t TransformDirectionCode(uint8_t code, const MatchTransform& transform, PixelPosition mapped) {
  const MatchTransform& t = transform;
  // The factors below are the derivative's entries without their common division by the projective
  // denominator, which cancels in dy / dx.
  const Vec2 u = UnitVector(code);
  return DirectionCodeOf((t[0] - mapped.x * t[6]) * u.x + (t[1] - mapped.x * t[7]) * u.y,
                         (t[3] - mapped.y * t[6]) * u.x + (t[4] - mapped.y * t[7]) * u.y);
}

std::optional<int> CalcAngleDifference(uint8_t code, const MatchTransform& transform, PixelPosition mapped,
                                       uint8_t nearestCode, int cap) {
  if (code == kUndefinedDirection || nearestCode == kUndefinedDirection) return std::nullopt;
  // Codes 250 and 5 give a turn of 245, and so a difference of 10.
  const int turn = (TransformDirectionCode(code, transform, mapped) + kCodeCount - nearestCode) % kCodeCount;
  return std::min({turn, kCodeCount - turn, cap});
}

}  // namespace kel
