// Conversions from floating point that are defined for every input, and small arithmetic.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <numbers>

namespace kel {

/// Truncates toward zero, saturating at the ends of the type. NaN gives the lowest value.
template <std::integral T = int>
constexpr T Truncate(double value) {
  constexpr T kLowest = std::numeric_limits<T>::lowest();
  constexpr T kHighest = std::numeric_limits<T>::max();
  if (!(value > static_cast<double>(kLowest))) return kLowest;
  if (value >= static_cast<double>(kHighest)) return kHighest;
  return static_cast<T>(value);
}

/// Rounds toward minus infinity, saturating like `Truncate`.
template <std::integral T = int>
T Floor(double value) {
  return Truncate<T>(std::floor(value));
}

/// Rounds toward plus infinity, saturating like `Truncate`.
template <std::integral T = int>
T Ceil(double value) {
  return Truncate<T>(std::ceil(value));
}

/// Rounds halves away from zero, saturating like `Truncate`.
template <std::integral T = int>
constexpr T Round(double value) {
  return Truncate<T>(value < 0 ? value - 0.5 : value + 0.5);
}

template <typename T>
constexpr T Square(T value) {
  return value * value;
}

inline constexpr double kPi = std::numbers::pi;

constexpr double ToDegrees(double radians) { return radians * 180 / kPi; }
constexpr double ToRadians(double degrees) { return degrees * kPi / 180; }

}  // namespace kel
