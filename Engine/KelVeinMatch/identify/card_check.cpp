#include "identify/card_check.h"

#include "identify/card_emulation.h"
#include "identify/scores.h"
#include "module/compact_commands.h"
#include "module/failure.h"

namespace kel {
namespace {

constexpr uint32_t kSingleStepCardMode = 1;

}  // namespace

bool ConfirmByCard(ModuleRecord& module, double score, CardVector cardVector, MatchOutcome& outcome) {
  CardState::Descriptor probeVector{};
  CardState::Descriptor weights{};
  int32_t length = 0;
  StoreMatchedIndexDescriptors(module, &length, probeVector.data());
  GetStoredIndexDescriptors(module, &length, weights.data());

  const CardVectors vectors{.probe = probeVector, .enrolled = cardVector, .weights = weights};
  if (module.card.mode == kSingleStepCardMode) {
    return RequireValue(module, MatchInOneStep(module, ToFarWord(score), vectors, outcome.cardKind));
  }
  return MatchByCardEmulation(module, ToFarWord(score), vectors, outcome.valid);
}

}  // namespace kel
