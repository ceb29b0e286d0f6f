// Rankings of candidates by a distance, and how much of one is kept.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "identify/error_details.h"
#include "zel_comparison.h"
#include "zel_settings.h"

namespace kel {

/// One row of a ranking.
struct CandidateScore {
  uint32_t candidate = 0;    ///< Its number, from 1.
  int32_t score = 0;         ///< An index distance, or a match distance in units of 1e-7. Smaller is better.
  uint8_t bestTemplate = 0;  ///< The one whose index is closest.
  std::array<bool, kZelIndexedTemplates> usable{};  ///< Which of its templates may be matched.
};

using Ranking = ModuleVector<CandidateScore>;

/// By ascending score, and equal scores by ascending number.
void SortCandidates(std::span<CandidateScore> rows);

/// The distances of one candidate, as a record of 68 bytes.
struct IndexDistanceRecord {
  uint32_t candidate = 0;
  uint32_t reserved = 0;
  std::array<uint32_t, 15> distances{};
};

/// Ranks by the first distance plus twice the second.
Ranking BuildIndexCandidateScores(std::span<const IndexDistanceRecord> records);

/// The rows that identification keeps of `count`: `percent` of them, rounded up or down, but at least
/// `minimum`. That may be more than there are.
uint32_t CalcKeepCount(uint32_t count, uint32_t percent, bool roundUp, uint32_t minimum);

/// The rows that index-only identification keeps of a sorted ranking, before the cut-off and the capacity
/// apply. `selection` is a `kZelSelect` constant.
uint32_t CalcIndexOnlyKeepCount(std::span<const CandidateScore> ranking, uint32_t selection,
                                uint32_t capacity);

/// Why the adaptive cut-off shortens a ranking.
enum class CutoffMode : uint8_t {
  kNone = 0,
  kCloseBest = 1,  ///< The best distance is small.
  kClearGap = 2,   ///< The second is far behind.
  kSpread = 3,     ///< Only the rows near the best are kept.
};

struct Cutoff {
  CutoffMode mode = CutoffMode::kNone;
  uint32_t keep = 0;  ///< 0 in mode `kNone`.

  /// What remains of `rows`.
  uint32_t Apply(uint32_t rows) const { return keep > 0 ? std::min(rows, keep) : rows; }
};

/// The adaptive cut-off of a sorted ranking. With all three limits off, its mode is `kNone`.
Cutoff CalcCandidateCutoff(const CutoffSettings& settings, SearchOperation operation,
                           std::span<const CandidateScore> ranking);

}  // namespace kel
