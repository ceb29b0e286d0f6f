// The search for the rotation, scale and whole-pixel translation that lay one record onto another.
#pragma once

#include <optional>
#include <span>

#include "matching/match_record.h"
#include "matching/transform.h"

namespace kel {

/// Searches the poses of one pair of records, which must outlive it. It remembers what its searches at a
/// single scale found, so that a later, denser search of the pair need not repeat them.
class CoarseSearch {
 public:
  CoarseSearch(const MatchRecord& first, const MatchRecord& second) : first_(first), second_(second) {}

  const MatchRecord& First() const { return first_; }
  const MatchRecord& Second() const { return second_; }

  /// The best normalised transform of the second record onto the first over `rotations` (degrees, at least
  /// one) and, for each, `scales` (at least one, near 1). A good enough pose ends the search.
  AffineTransform SearchRotationCandidates(std::span<const int> rotations, std::span<const double> scales);

 private:
  /// A translation that beat the distance that its search started from.
  struct Improvement {
    PixelPosition translation;
    double distance = 0;
    bool goodEnough = false;
  };

  struct CacheEntry {
    int rotation = 0;
    double scale = 0;
    std::optional<Improvement> improvement;
  };

  class TranslationSearch;

  const CacheEntry* FindCached(int rotation, double scale) const;

  const MatchRecord& first_;
  const MatchRecord& second_;
  EngineVector<CacheEntry> cache_;
};

}  // namespace kel
