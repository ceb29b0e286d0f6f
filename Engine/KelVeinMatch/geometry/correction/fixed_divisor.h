// Whole-number division by a divisor that stays the same for many numerators.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

namespace kel {

/// Divides like `/`, truncating toward zero, but with a multiplication and a shift where it can: for
/// numerators 0 to 2³¹ − 1.
///
/// With s = 31 + ⌈log₂ d⌉ and m = ⌈2^s / d⌉ = (2^s + e) / d, where 0 ≤ e < d, a numerator n = q·d + r gives
/// n·m / 2^s = q + r/d + n·e / (d·2^s). For n < 2³¹ the last term is below 1/d, since n·e < 2³¹·d ≤ 2^s,
/// so the floor of n·m / 2^s is q. And n·m stays below 2³¹·2³² = 2⁶³.
class FixedDivisor {
 public:
  /// Numerators of this size and more, negative ones, and all numerators of a divisor this large are divided.
  static constexpr int64_t kLimit = int64_t{1} << 31;

  /// `divisor` is at least 1.
  explicit FixedDivisor(int64_t divisor) : divisor_(divisor) {
    assert(divisor >= 1);
    if (divisor >= kLimit) return;
    shift_ = 31 + static_cast<int>(std::bit_width(static_cast<uint64_t>(divisor - 1)));
    multiplier_ =
        ((uint64_t{1} << shift_) + static_cast<uint64_t>(divisor) - 1) / static_cast<uint64_t>(divisor);
    fastBelow_ = kLimit;
  }

  int64_t Divide(int64_t numerator) const {
    // A negative numerator turns into a large unsigned one.
    if (static_cast<uint64_t>(numerator) >= fastBelow_) return numerator / divisor_;
    return static_cast<int64_t>((static_cast<uint64_t>(numerator) * multiplier_) >> shift_);
  }

 private:
  int64_t divisor_;
  int shift_ = 0;
  uint64_t multiplier_ = 0;
  uint64_t fastBelow_ = 0;
};

}  // namespace kel
