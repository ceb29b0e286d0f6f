// Searches in a profile: one value for each row or column of a grid.
#pragma once

#include <algorithm>
#include <array>
#include <span>

namespace kel {

/// What a search answers when no entry qualifies.
inline constexpr int kNotInProfile = -1;

/// A coarse percentile of the values above `floor`: of `bins` equal bins (at least one) between their
/// extremes, the lower edge of the first at which `percent` of them, truncated, are reached. 0 when there is
/// none.
double ProfilePercentile(std::span<const double> profile, double floor, int percent, int bins);

struct ProfilePeak {
  double value = 0;
  int index = kNotInProfile;
};

/// The first of the largest values, if it is above 0.
ProfilePeak ProfileMax(std::span<const double> profile);

/// The index of the first, or the last, value that reaches the threshold.
int FirstAtLeast(std::span<const double> profile, double threshold);
int LastAtLeast(std::span<const double> profile, double threshold);

/// The first of the largest values above 0, and the first of the smallest below a million.
struct ExtremesOfFour {
  int max = 0;
  int maxIndex = kNotInProfile;
  int min = 1000000;
  int minIndex = kNotInProfile;
};

ExtremesOfFour ArgMinMax4(const std::array<int, 4>& values);

/// Widens a range so that it holds `value`.
template <typename T>
constexpr void UpdateMinMax(T value, T& min, T& max) {
  min = std::min(min, value);
  max = std::max(max, value);
}

}  // namespace kel
