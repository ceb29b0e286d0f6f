// Comparing a probe with stored templates, inside a verification or identification `Run`.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/records.h"

namespace example {

/// The middle one of the five thresholds.
inline constexpr uint32_t kDefaultFarLevel = 2;

struct Verification {
  bool matched = false;
  double score = 0;  ///< The best of the templates that were tried.
};

Verification Verify(ZelModule module, const Record& probe, const Record& templates,
                    uint32_t farLevel = kDefaultFarLevel);

struct Search {
  uint32_t farLevel = kDefaultFarLevel;
  bool useIndex = false;
  uint32_t capacity = 1;  ///< The most hits wanted; 0 for all.
  int32_t timeLimit = 0;  ///< Seconds; 0 for none.
  /// For compact templates: per candidate, the vector on its card.
  std::span<const uint8_t* const> cardVectors{};
};

struct Hit {
  size_t position = 0;  ///< In the gallery.
  double score = 0;
};

struct Identification {
  std::vector<Hit> hits;               ///< Best first.
  std::vector<MatchOutcome> outcomes;  ///< Per candidate.
};

Identification Identify(ZelModule module, const Record& probe, std::span<const Record> gallery,
                        const Search& search = {});

}  // namespace example
