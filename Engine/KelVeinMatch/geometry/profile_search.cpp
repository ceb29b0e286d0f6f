#include "geometry/profile_search.h"

#include <cassert>
#include <cstdint>
#include <limits>

#include "base/numeric.h"
#include "platform/allocators.h"

namespace kel {

double ProfilePercentile(std::span<const double> profile, double floor, int percent, int bins) {
  assert(bins > 0);
  int64_t count = 0;
  double low = std::numeric_limits<double>::max();
  double high = std::numeric_limits<double>::lowest();
  for (const double value : profile) {
    if (!(value > floor)) continue;
    ++count;
    UpdateMinMax(value, low, high);
  }
  if (count == 0) return 0;
  if (low == high) return low;

  const double width = (high - low) / bins;
  EngineVector<int> histogram(bins);
  for (const double value : profile) {
    if (value > floor) ++histogram[std::clamp(Truncate((value - low) / width), 0, bins - 1)];
  }
  const int64_t wanted = count * percent / 100;
  int bin = 0;
  for (int64_t reached = histogram[0]; reached < wanted && bin + 1 < bins;) reached += histogram[++bin];
  return low + bin * width;
}

ProfilePeak ProfileMax(std::span<const double> profile) {
  ProfilePeak peak;
  for (int i = 0; i < std::ssize(profile); ++i) {
    if (profile[i] > peak.value) peak = {profile[i], i};
  }
  return peak;
}

int FirstAtLeast(std::span<const double> profile, double threshold) {
  for (int i = 0; i < std::ssize(profile); ++i) {
    if (profile[i] >= threshold) return i;
  }
  return kNotInProfile;
}

int LastAtLeast(std::span<const double> profile, double threshold) {
  for (int i = static_cast<int>(profile.size()) - 1; i >= 0; --i) {
    if (profile[i] >= threshold) return i;
  }
  return kNotInProfile;
}

ExtremesOfFour ArgMinMax4(const std::array<int, 4>& values) {
  ExtremesOfFour extremes;
  for (int i = 0; i < std::ssize(values); ++i) {
    if (values[i] > extremes.max) {
      extremes.max = values[i];
      extremes.maxIndex = i;
    }
    if (values[i] < extremes.min) {
      extremes.min = values[i];
      extremes.minIndex = i;
    }
  }
  return extremes;
}

}  // namespace kel
