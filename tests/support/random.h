#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace kel::test {

/// Seeded random numbers (SplitMix64) that, unlike the standard distributions, are the same on every
/// platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = state_ += 0x9E3779B97F4A7C15U;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9U;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBU;
    return z ^ (z >> 31);
  }

  /// Uniform over `low` to `high`, both included.
  int Int(int low, int high) {
    const auto choices = static_cast<uint64_t>(int64_t{high} - low + 1);
    return static_cast<int>(low + static_cast<int64_t>(Next() % choices));
  }
  uint8_t Byte() { return static_cast<uint8_t>(Next()); }
  double Real(double low, double high) {
    return low + (high - low) * static_cast<double>(Next() >> 11) * 0x1p-53;
  }
  bool Chance(double probability) { return Real(0, 1) < probability; }

  double Gaussian(double sigma) {
    const double radius = std::sqrt(-2 * std::log(1 - Real(0, 1)));
    return sigma * radius * std::cos(Real(0, 2 * std::numbers::pi));
  }

 private:
  uint64_t state_;
};

}  // namespace kel::test
