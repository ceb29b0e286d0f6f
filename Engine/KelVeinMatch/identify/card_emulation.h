// The host's side of matching on an IC card: makes the card's limits from a score, asks the emulated card,
// and logs its answers. Nothing here traces or reports.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "identify/card_arithmetic.h"
#include "module/module_record.h"

namespace kel {

/// `CardMatchParam::differenceLimit` for each kind of comparison: the same limit, the second with its bias.
inline constexpr uint16_t kOneStepDifferenceLimit = kNeutralDifference;
inline constexpr uint16_t kTwoStepDifferenceLimit =
    static_cast<uint8_t>(kNeutralDifference - kDifferenceBias);

/// Sets and logs the two limits of `param` for a score, and leaves its other fields. False, with nothing
/// written, when the module keeps no weights of a match.
[[nodiscard]] bool SetCardLimits(ModuleRecord& module, uint32_t farWord, CardMatchParam& param);

/// What follows from the card's answer to the first of two steps; all zero when no element counted.
struct FirstStepSequel {
  std::array<uint32_t, 3> secondStepTerms{};
  bool needsSecondStep = false;
  bool matched = false;
};

/// Logs the answer to a first step, unless no element counted. `result` is 1 for accepted, 0 for refused.
FirstStepSequel RecordFirstStep(ModuleRecord& module, uint32_t sum, uint16_t count, int32_t secondValue,
                                int32_t result);

/// Logs the answer to a comparison in one step, and returns whether it is a match.
bool RecordOneStep(ModuleRecord& module, uint32_t sum, uint16_t count, int32_t result);

/// Hands a word on unchanged. None of the checks here uses it.
constexpr uint32_t EchoCardWord(uint32_t word) { return word; }

/// The whole check in one step; empty when no limits can be made. `kind` is written once the card answers.
std::optional<bool> MatchInOneStep(ModuleRecord& module, uint32_t farWord, const CardVectors& vectors,
                                   uint32_t& kind);

/// The whole check in two steps. `state` becomes a `kZelCardState` once the card answers.
bool MatchByCardEmulation(ModuleRecord& module, uint32_t farWord, const CardVectors& vectors,
                          uint32_t& state);

}  // namespace kel
