#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "palm_renderer/vectors.h"

namespace palm {

/// The part of the palm plane that holds any left hand, in millimetres.
inline constexpr Point kHandMapOrigin{-100, -140};
inline constexpr Point kHandMapSize{200, 240};

/// A quantity sampled over the hand at `kSamplesPerMm`. Beyond the map its border continues, which makes
/// the forearm endless.
template <typename T, int kSamplesPerMm>
class HandMap {
 public:
  static constexpr int kWidth = static_cast<int>(kHandMapSize.x) * kSamplesPerMm + 1;
  static constexpr int kHeight = static_cast<int>(kHandMapSize.y) * kSamplesPerMm + 1;

  /// The palm point of a sample.
  static Point PointOf(int x, int y) {
    return kHandMapOrigin + (1.0 / kSamplesPerMm) * Point{1.0 * x, 1.0 * y};
  }

  /// The fractional sample position of a palm point, kept inside the map.
  static Point PositionOf(Point point) {
    constexpr double kJustInside = 1.001;
    const Point position = kSamplesPerMm * (point - kHandMapOrigin);
    return {std::clamp(position.x, 0.0, kWidth - kJustInside),
            std::clamp(position.y, 0.0, kHeight - kJustInside)};
  }

  T& At(int x, int y) { return samples_[static_cast<size_t>(y) * kWidth + x]; }
  [[nodiscard]] T At(int x, int y) const { return samples_[static_cast<size_t>(y) * kWidth + x]; }

  /// The bilinear interpolation at a palm point.
  [[nodiscard]] float Sample(Point point) const {
    const Point position = PositionOf(point);
    const int x = static_cast<int>(position.x);
    const int y = static_cast<int>(position.y);
    const auto right = static_cast<float>(position.x - x);
    const auto down = static_cast<float>(position.y - y);
    const float upper = Mix(At(x, y), At(x + 1, y), right);
    const float lower = Mix(At(x, y + 1), At(x + 1, y + 1), right);
    return Mix(upper, lower, down);
  }

  /// Calls `visit(sample, palm point)` for the samples of a rectangle.
  template <typename Visit>
  void ForEachIn(Point topLeft, Point bottomRight, Visit visit) {
    const Point first = PositionOf(topLeft);
    const Point last = PositionOf(bottomRight);
    for (int y = static_cast<int>(first.y); y <= static_cast<int>(last.y) + 1; ++y) {
      for (int x = static_cast<int>(first.x); x <= static_cast<int>(last.x) + 1; ++x)
        visit(At(x, y), PointOf(x, y));
    }
  }

  /// Calls `visit(sample, palm point)` for every sample.
  template <typename Visit>
  void ForEach(Visit visit) {
    ForEachIn(kHandMapOrigin, kHandMapOrigin + kHandMapSize, visit);
  }

 private:
  static float Mix(float a, float b, float share) { return a + share * (b - a); }

  std::vector<T> samples_ = std::vector<T>(static_cast<size_t>(kWidth) * kHeight);
};

}  // namespace palm
