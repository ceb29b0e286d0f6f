// Scores, and the forms in which the host receives them. A score is a negated distance: higher is more alike.
#pragma once

#include <bit>
#include <cstdint>

#include "zel_comparison.h"

namespace kel {

/// The score of an empty template, and of a comparison that found nothing in common.
inline constexpr double kFloorScore = -0.3;

/// The one place that decides a match. The floor never matches, however loose the threshold.
constexpr bool IsMatch(double score, double threshold) { return score > kFloorScore && score >= threshold; }

/// The bits of the score as a float.
constexpr uint32_t ToFarWord(double score) { return std::bit_cast<uint32_t>(static_cast<float>(score)); }
constexpr double FromFarWord(uint32_t word) { return std::bit_cast<float>(word); }

/// 1000 at the level base or below, and 1000 more for each tenth of the way from there to 0, up to 10000.
uint32_t CalcSecurityLevel(double score, double levelBase);

/// A score, with the thresholds that apply to its pair of templates.
struct RatedScore {
  double score = kFloorScore;
  double threshold = 0;
  double levelBase = 0;

  bool Matches() const { return IsMatch(score, threshold); }
  uint32_t SecurityLevel() const { return CalcSecurityLevel(score, levelBase); }
};

/// Replaces what the outcome holds.
void WriteOutcome(MatchOutcome& outcome, const RatedScore& rated);

/// The same, except that a valid outcome keeps a similarity that is as good, and its security level.
void UpdateOutcome(MatchOutcome& outcome, const RatedScore& rated);

}  // namespace kel
