// Compares indexes by sums of absolute differences: the cheap measure that pre-selects the candidates of an
// identification. Smaller is more similar. Nothing here allocates.
#pragma once

#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "index/block_distance.h"
#include "index/index_result.h"
#include "index/index_weights.h"

namespace kel {

/// Compares templates or index records in their first two blocks, and for versions 2 and 3 in all five. A
/// missing or unusable index or block gives its status; value counts that differ give `kUnusable`.
IndexResult<IndexDistances> MatchIndex(std::span<const ByteView> enrolled, ByteView probe, int version);

/// `MatchIndex` with one enrolled template.
IndexResult<IndexDistances> MatchIndexSingle(ByteView enrolled, ByteView probe, int version);

struct IndexScore {
  uint32_t weighted = 0;      ///< Of the spreads, modulo 2³².
  uint32_t bestTemplate = 0;  ///< The first with the smallest weighted distance of its own.
};

/// What one comparison gives its caller: the distances of the blocks, and their weighted score.
struct IndexComparison {
  IndexDistances distances;
  IndexScore score;
};

/// Weights the distances; `kInvalidArgument` for an unknown version.
IndexResult<IndexScore> CombineIndexScores(const IndexDistances& distances, const IndexWeights& weights,
                                           int version);

}  // namespace kel
