/*
 * Reduces probe scores to error counts, and finds the equal error rate by repeating that count at
 * thresholds taken from the scores themselves. RankOneRate and Median work on their input
 * directly, and no state is kept between calls.
 */
#include "demo/error_rates.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace demo {

ErrorRates ErrorsAt(std::span<const ProbeScores> probes, double threshold) {
  ErrorRates rates;
  for (const ProbeScores& probe : probes) {
    if (probe.genuine) ++rates.falseRejects.total;
    if (probe.genuine && *probe.genuine < threshold) ++rates.falseRejects.count;
    rates.falseAccepts.total += probe.impostors.size();
    rates.falseAccepts.count +=
        std::ranges::count_if(probe.impostors, [&](double score) { return score >= threshold; });
  }
  return rates;
}

std::optional<double> EqualErrorRate(std::span<const ProbeScores> probes) {
  const ErrorRates any = ErrorsAt(probes, 0);
  // A zero total would make Share() 0/0, and the search below cannot order thresholds by a NaN.
  if (any.falseRejects.total == 0 || any.falseAccepts.total == 0) return std::nullopt;

  std::vector<double> thresholds{std::numeric_limits<double>::infinity()};
  for (const ProbeScores& probe : probes) {
    if (probe.genuine) thresholds.push_back(*probe.genuine);
    thresholds.insert(thresholds.end(), probe.impostors.begin(), probe.impostors.end());
  }
  std::ranges::sort(thresholds);

  // The lead of the false accepts falls from 1 at the lowest threshold to -1 at the highest.
  const auto lead = [](const ErrorRates& at) { return at.falseAccepts.Share() - at.falseRejects.Share(); };
  // Neither the first threshold nor the end can be the crossing, so both it and its predecessor
  // can be read.
  const auto crossing = std::ranges::partition_point(
      thresholds, [&](double threshold) { return lead(ErrorsAt(probes, threshold)) > 0; });
  const ErrorRates before = ErrorsAt(probes, *std::prev(crossing));
  const ErrorRates after = ErrorsAt(probes, *crossing);
  // With leads of 0.2 before and -0.1 after, the weight is 0.2 / 0.3, two thirds of the way to the
  // later rate.
  return std::lerp(before.falseRejects.Share(), after.falseRejects.Share(),
                   lead(before) / (lead(before) - lead(after)));
}

Rate RankOneRate(std::span<const ProbeScores> probes) {
  Rate rate;
  for (const ProbeScores& probe : probes) {
    if (!probe.genuine) continue;
    ++rate.total;
    if (std::ranges::all_of(probe.impostors, [&](double score) { return score < *probe.genuine; })) {
      ++rate.count;
    }
  }
  return rate;
}

std::optional<double> Median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::ranges::sort(values);
  // Four values give indexes 1 and 2, while five give index 2 twice.
  return std::midpoint(values[(values.size() - 1) / 2], values[values.size() / 2]);
}

}  // namespace demo
