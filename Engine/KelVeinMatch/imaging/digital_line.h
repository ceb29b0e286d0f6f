#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "imaging/segment_list.h"

namespace kel {

/// The 8-connected straight line between two points. Halves are rounded away from the start.
class DigitalLine {
 public:
  DigitalLine(Point from, Point to)
      : from_(from), dx_(to.x - from.x), dy_(to.y - from.y), steps_(std::max(std::abs(dx_), std::abs(dy_))) {}

  /// The number of points after the start.
  int Steps() const { return steps_; }

  /// The point reached after 1 to `Steps()` steps.
  Point At(int step) const { return {Interpolate(from_.x, dx_, step), Interpolate(from_.y, dy_, step)}; }

 private:
  uint8_t Interpolate(int origin, int delta, int step) const {
    const int half = delta < 0 ? -(steps_ / 2) : steps_ / 2;
    return static_cast<uint8_t>(origin + (step * delta + half) / steps_);
  }

  Point from_;
  int dx_;
  int dy_;
  int steps_;
};

}  // namespace kel
