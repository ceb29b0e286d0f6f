// Error rates from the scores of probes against enrolled palms. A higher score is more alike.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace demo {

/// One probe against every enrolled palm.
struct ProbeScores {
  std::optional<double> genuine;  ///< Against its own palm, if that is enrolled.
  std::vector<double> impostors;  ///< Against each of the others.
};

/// So many cases out of so many.
struct Rate {
  size_t count = 0;
  size_t total = 0;

  double Share() const { return static_cast<double>(count) / static_cast<double>(total); }
  bool operator==(const Rate&) const = default;
};

struct ErrorRates {
  Rate falseRejects;
  Rate falseAccepts;
};

/// The errors when scores from `threshold` on are accepted.
ErrorRates ErrorsAt(std::span<const ProbeScores> probes, double threshold);

/// The rate at which false rejects and false accepts meet, interpolated between the two thresholds around the
/// crossing. None unless there are both genuine and impostor scores.
std::optional<double> EqualErrorRate(std::span<const ProbeScores> probes);

/// Of the probes whose palm is enrolled, those that score it above all others. A tie is a miss.
Rate RankOneRate(std::span<const ProbeScores> probes);

/// None without values.
std::optional<double> Median(std::vector<double> values);

}  // namespace demo
