#include "identify/card_emulation.h"

#include <algorithm>
#include <numeric>

#include "base/numeric.h"
#include "identify/scores.h"

namespace kel {
namespace {

/// On the card's scale a score s reads -s x kCardScale - kCardOffset.
constexpr double kCardScale = 109226.66666666667;
constexpr double kCardOffset = 768.632;
constexpr double kScalePerDifference = 25.890816;  // What a mean difference of 1 is worth on that scale.
constexpr double kLargestLimit = 1 << 30;

int SumBlockBytes(CardVector block) { return std::accumulate(block.begin(), block.end(), 0); }

/// How far the score lies above a threshold on the card's scale, as a sum of weighted differences.
double MarginAbove(double scaledThreshold, double score, int weightSum) {
  const double distance = -score * kCardScale;
  const double margin = (scaledThreshold - distance + kCardOffset) * weightSum / kScalePerDifference;
  return std::clamp(margin, -kLargestLimit, kLargestLimit);
}

void LogAnswer(ModuleRecord& module, uint32_t sum, uint16_t count, int32_t result) {
  ComparisonLog& log = module.logs.match.comparison;
  log.cardResult = Clip<uint8_t>(result);
  log.cardWeightCount = count;
  log.cardValue = sum;
  log.cardScoreThreshold = ClampToFloat(module.matching.scaledThreshold);
}

}  // namespace

bool SetCardLimits(ModuleRecord& module, uint32_t farWord, CardMatchParam& param) {
  const int weightSum = SumBlockBytes(module.card.secondDescriptor);
  if (weightSum == 0) return false;

  // A word that is not a number gives the lowest limits, which no card accepts.
  const double score = FromFarWord(farWord);
  param.firstLimit = Truncate(MarginAbove(module.card.firstThreshold, score, weightSum));
  param.secondLimit = Round(MarginAbove(module.matching.scaledThreshold, score, weightSum));

  ComparisonLog& log = module.logs.match.comparison;
  log.cardFirstThreshold = ClampToFloat(module.card.firstThreshold);
  log.cardFirstLimit = param.firstLimit;
  log.cardSecondLimit = param.secondLimit;
  return true;
}

FirstStepSequel RecordFirstStep(ModuleRecord& module, uint32_t sum, uint16_t count, int32_t secondValue,
                                int32_t result) {
  if (count == 0) return {};
  LogAnswer(module, sum, count, result);
  module.logs.match.comparison.cardSecondLimit = secondValue;

  // The last term turns the sum of w (d - 128) into the sum of w (d - 56).
  const uint32_t rebias = uint32_t{count} * (kDifferenceBias - kNeutralDifference);
  return {.secondStepTerms = {0, sum, rebias}, .needsSecondStep = result != 1, .matched = result != 0};
}

bool RecordOneStep(ModuleRecord& module, uint32_t sum, uint16_t count, int32_t result) {
  LogAnswer(module, sum, count, result);
  return count != 0 && result != 0;
}

std::optional<bool> MatchInOneStep(ModuleRecord& module, uint32_t farWord, const CardVectors& vectors,
                                   uint32_t& kind) {
  CardMatchParam param{};
  param.differenceLimit = kOneStepDifferenceLimit;
  if (!SetCardLimits(module, farWord, param)) return std::nullopt;
  if (!CardAcceptsParameters(vectors.weights, param)) return false;

  const CardAnswer answer = CompareInOneStep(module.card, vectors, param);
  kind = kZelCardKindSingleStep;
  return RecordOneStep(module, answer.sum, answer.count, answer.accepted ? 1 : 0);
}

bool MatchByCardEmulation(ModuleRecord& module, uint32_t farWord, const CardVectors& vectors,
                          uint32_t& state) {
  CardMatchParam param{};
  param.differenceLimit = kTwoStepDifferenceLimit;
  if (!SetCardLimits(module, farWord, param) || !CardAcceptsParameters(vectors.weights, param)) return false;

  const CardAnswer answer = CompareFirstStep(module.card, vectors, param);
  state = kZelCardStateAsked;
  const FirstStepSequel sequel =
      RecordFirstStep(module, answer.sum, answer.count, param.secondLimit, answer.accepted ? 1 : 0);
  if (!sequel.needsSecondStep) return sequel.matched;

  if (CompareSecondStep(module.card, sequel.secondStepTerms, /*limit=*/0)) return true;
  state = kZelCardStateRefusedTwice;
  return false;
}

}  // namespace kel
