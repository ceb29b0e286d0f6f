/*
 * Sorts candidates by distance and works out how many rows from the front of a ranking are kept.
 * The functions hold no state, and the counting ones only return a number or a `Cutoff`, which the
 * caller applies. Those that look at scores rely on a ranking already sorted by `SortCandidates`.
 */
#include "identify/ranking.h"

#include <utility>

#include "base/numeric.h"

namespace kel {
namespace {

/// The share of a ranking that the cut-off keeps when its head is clear.
struct CutoffShare {
  double percent = 0;
  int32_t minimum = 0;

  // Each field falls back on its own: {0, 25} with the fallback {4.0, 40} gives {4.0, 25}.
  CutoffShare Or(CutoffShare fallback) const {
    return {percent > 0 ? percent : fallback.percent, minimum > 0 ? minimum : fallback.minimum};
  }
};

CutoffShare ShareOf(const CutoffSettings& settings, SearchOperation operation) {
  constexpr CutoffShare kIdentifyDefault{4.0, 40};
  constexpr CutoffShare kIndexOnlyDefault{2.0, 20};
  switch (operation) {
    case SearchOperation::kIdentify:
      return CutoffShare{settings.identifyPercent, settings.identifyMinimum}.Or(kIdentifyDefault);
    case SearchOperation::kIndexOnly:
      return CutoffShare{settings.indexOnlyPercent, settings.indexOnlyMinimum}.Or(kIndexOnlyDefault);
    default:
      return {};
  }
}

uint64_t DivideRoundingUp(uint64_t dividend, uint64_t divisor) { return (dividend + divisor - 1) / divisor; }

}  // namespace

// The sort is not stable, so the candidate number is part of the key to give equal scores a fixed
// order.
void SortCandidates(std::span<CandidateScore> rows) {
  std::ranges::sort(rows, {}, [](const CandidateScore& row) { return std::pair(row.score, row.candidate); });
}

Ranking BuildIndexCandidateScores(std::span<const IndexDistanceRecord> records) {
  Ranking ranking;
  ranking.reserve(records.size());
  for (const IndexDistanceRecord& record : records) {
    ranking.push_back(
        {record.candidate, static_cast<int32_t>(record.distances[0] + 2 * record.distances[1])});
  }
  SortCandidates(ranking);
  return ranking;
}

// The product is formed in 64 bits, where it cannot overflow. 41 rows at 6 percent are 246
// hundredths, which gives 2 rounded down and 3 rounded up.
uint32_t CalcKeepCount(uint32_t count, uint32_t percent, bool roundUp, uint32_t minimum) {
  const uint64_t hundredths = uint64_t{count} * percent;
  return std::max(Clip<uint32_t>(roundUp ? DivideRoundingUp(hundredths, 100) : hundredths / 100), minimum);
}

uint32_t CalcIndexOnlyKeepCount(std::span<const CandidateScore> ranking, uint32_t selection,
                                uint32_t capacity) {
  constexpr uint32_t kMinimum = 10;
  constexpr double kNarrowPercent = 2.5;
  constexpr double kWidePercent = 6.0;
  const auto count = static_cast<uint32_t>(ranking.size());
  if (selection == kZelSelectAll || count < kMinimum) return count;

  const double percent = selection == kZelSelectNarrow ? kNarrowPercent : kWidePercent;
  // The share is worked in doubles and gains one whenever it does not give the count back exactly. So a
  // share that is whole but not exact in binary gains one too: 11 of 440 comes back as 440.00000000000006.
  auto keep = static_cast<uint32_t>(percent * count / 100);
  // This also lifts a share of 0 to 1, which the `keep - 1` below depends on: 10 rows at 2.5
  // percent truncate to 0.
  if (keep / percent * 100 != count) ++keep;
  // A tie across the edge admits one more row, however long the run of equal scores is.
  if (ranking[keep - 1].score == ranking[keep].score && keep < capacity) ++keep;
  return std::max(keep, kMinimum);
}

Cutoff CalcCandidateCutoff(const CutoffSettings& settings, SearchOperation operation,
                           std::span<const CandidateScore> ranking) {
  const CutoffShare share = ShareOf(settings, operation);
  // The gap test below reads the second row, so a shorter ranking has to leave here.
  if (ranking.size() < 2 || std::ssize(ranking) < share.minimum) return {};

  // At 4 percent with a minimum of 40, 1500 rows give 60 and 500 rows give 40 instead of 20.
  const uint32_t keep =
      std::max(Truncate(static_cast<double>(ranking.size()) * share.percent / 100), share.minimum);
  // Held in 64 bits so that the differences below cannot overflow. A negative limit turns its test
  // off, and the first test that applies decides the mode.
  const int64_t best = ranking[0].score;
  if (settings.bestLimit >= 0 && best < settings.bestLimit) return {CutoffMode::kCloseBest, keep};
  if (settings.gapLimit >= 0 && ranking[1].score - best >= settings.gapLimit)
    return {CutoffMode::kClearGap, keep};
  if (settings.spreadLimit < 0) return {};

  // The best row differs from itself by 0, so at least one row is kept. That matters because
  // `Cutoff::Apply` reads 0 as no cut.
  const auto beyond = std::ranges::find_if(
      ranking, [&](const CandidateScore& row) { return row.score - best > settings.spreadLimit; });
  return {CutoffMode::kSpread, static_cast<uint32_t>(beyond - ranking.begin())};
}

}  // namespace kel
