#pragma once

#include <cstdint>

namespace palm {

/// SplitMix64. Unlike the standard distributions, it gives the same numbers with every compiler.
class Random {
 public:
  /// What the numbers are for. One seed gives an unrelated sequence for each purpose, so that leaving out
  /// the veins, say, changes neither the hand's shape nor its skin.
  enum class Stream : uint64_t {
    kShape = 1,
    kVeins,
    kSkin,
    kPose,
    kLighting,
    kLitNoise,
    kDarkNoise,
    kBeamNoise
  };

  Random(uint64_t seed, Stream stream) : state_(Mix(Mix(seed) + static_cast<uint64_t>(stream))) {}

  /// 64 random bits.
  uint64_t Bits() { return Mix(state_ += 0x9E3779B97F4A7C15U); }

  /// Uniform in [low, high).
  double Uniform(double low, double high) {
    return low + (high - low) * static_cast<double>(Bits() >> 11) * 0x1p-53;
  }

  /// Uniform in [centre − reach, centre + reach).
  double Around(double centre, double reach) { return Uniform(centre - reach, centre + reach); }

  /// −1 or +1.
  double Sign() { return (Bits() & 1U) != 0 ? 1.0 : -1.0; }

  /// Nearly normal with deviation 1, and never beyond ±3.5: the centred sum of four random bytes.
  float Noise() {
    constexpr int kMean = 510;
    constexpr float kInverseDeviation = 1.0F / 147.8F;
    const uint64_t bits = Bits();
    const uint64_t sum = (bits & 255U) + (bits >> 8 & 255U) + (bits >> 16 & 255U) + (bits >> 24 & 255U);
    return static_cast<float>(static_cast<int>(sum) - kMean) * kInverseDeviation;
  }

 private:
  static uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9U;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBU;
    return z ^ (z >> 31);
  }

  uint64_t state_;
};

}  // namespace palm
