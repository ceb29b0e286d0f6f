#include "identify/scores.h"

#include "base/numeric.h"

namespace kel {
namespace {

constexpr uint32_t kLevelCount = 10;
constexpr uint32_t kLevelUnit = 1000;

/// The distance in millionths, rounded by its seventh decimal alone.
uint32_t Millionths(double score) {
  const auto tenMillionths = Truncate<uint32_t>(score * -1e7);
  return tenMillionths / 10 + (tenMillionths % 10 >= 5 ? 1 : 0);
}

}  // namespace

uint32_t CalcSecurityLevel(double score, double levelBase) {
  if (score >= 0) return kLevelCount * kLevelUnit;
  const uint32_t distance = Millionths(score);
  const uint32_t base = Millionths(levelBase);
  const uint32_t step = base / kLevelCount;
  uint32_t level = 1;
  while (level < kLevelCount && distance <= base - level * step) ++level;
  return level * kLevelUnit;
}

void WriteOutcome(MatchOutcome& outcome, const RatedScore& rated) {
  outcome.valid = 1;
  outcome.similarity = FromFarWord(ToFarWord(rated.score));
  outcome.threshold = rated.threshold;
  outcome.securityLevel = rated.SecurityLevel();
}

void UpdateOutcome(MatchOutcome& outcome, const RatedScore& rated) {
  if (outcome.valid == 0 || rated.score > outcome.similarity) {
    WriteOutcome(outcome, rated);
  } else {
    outcome.valid = 1;
    outcome.threshold = rated.threshold;
  }
}

}  // namespace kel
