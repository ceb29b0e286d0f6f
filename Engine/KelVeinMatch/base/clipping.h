// Fitting a value into a narrower field, as those of the logs are.
#pragma once

#include <algorithm>
#include <concepts>
#include <limits>
#include <utility>

namespace kel {

/// The value, or the nearer bound of the field's type.
template <std::integral Field, std::integral Value>
constexpr Field Clip(Value value) {
  if (std::in_range<Field>(value)) return static_cast<Field>(value);
  return std::cmp_less(value, 0) ? std::numeric_limits<Field>::min() : std::numeric_limits<Field>::max();
}

/// The nearest float; beyond their range, the largest of that sign.
constexpr float ClampToFloat(double value) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(value, -kLargest, kLargest));
}

}  // namespace kel
