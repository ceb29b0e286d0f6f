// Pairing the key points of two records, one pair per line, and keeping the pairs that agree.
#pragma once

#include <optional>

#include "matching/key_points.h"

namespace kel {

struct Correspondence {
  Point source;
  Point target;

  friend constexpr bool operator==(Correspondence, Correspondence) = default;
};

using Correspondences = EngineVector<Correspondence>;

/// Finds for every line of `source` its key point that is most like one of `target`, and keeps the
/// `keepFraction` of these pairs, but at most `kMaxWarpPoints`, that best preserve their distances to the
/// pairs nearby. The most alike come first. Code 2 for a fraction above 1.
std::optional<Correspondences> MatchLineKeyPoints(const KeyPointSet& source, const KeyPointSet& target,
                                                  double keepFraction, ErrorRecord& error);

}  // namespace kel
