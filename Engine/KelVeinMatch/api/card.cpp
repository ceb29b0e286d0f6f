// Matching on an IC card, whole and step by step. Refusals are returned untraced.
#include <array>

#include "identify/card_emulation.h"
#include "module/failure.h"
#include "zel_match.h"

using namespace kel;

namespace {

template <typename... Pointee>
bool AllGiven(const Pointee*... pointers) {
  return (... && (pointers != nullptr));
}

CardVectors VectorsAt(const uint8_t* probe, const uint8_t* enrolled, const uint8_t* weights) {
  return {.probe = CardVector(probe, kZelCardVectorSize),
          .enrolled = CardVector(enrolled, kZelCardVectorSize),
          .weights = CardVector(weights, kZelCardVectorSize)};
}

uint32_t Word(bool value) { return value ? 1 : 0; }

/// Runs a comparison on the module's card and returns its answer; no when the module is not the call's.
/// `compare` takes the `CardState&`.
template <typename Compare>
uint32_t CompareOnCard(ZelModule handle, Nesting nesting, Compare compare) {
  if (handle == nullptr) return 0;
  const ExportCall call(*ModuleOf(handle));
  return call.Admits(nesting) ? compare(ModuleOf(handle)->card) : 0;
}

uint32_t HandOut(const CardAnswer& answer, uint16_t& count, int32_t& sum) {
  count = answer.count;
  sum = answer.sum;
  return Word(answer.accepted);
}

}  // namespace

uint32_t ZelMatch_CheckBMatchInfo(const BMatchInfo* info) {
  if (info == nullptr || !CardAcceptsParameters(info->weights, info->param)) return kZelErrorCardParameters;
  return kZelOk;
}

uint32_t ZelMatch_VerifyMatchParam(ZelModule handle, const uint32_t* farWord, CardMatchParam* param) {
  return RunExport(handle, [&](ModuleRecord& module) -> uint32_t {
    if (param == nullptr) return kZelErrorArgument;
    param->differenceLimit = kTwoStepDifferenceLimit;
    param->minimumCount = 0;
    if (farWord != nullptr && !SetCardLimits(module, *farWord, *param)) return kZelErrorArgument;
    return kZelOk;
  });
}

uint32_t ZelMatch_VerifyMatchParam0(ZelModule handle, const uint32_t* farWord, const void* /*reserved3*/,
                                    CardMatchParam* param) {
  const uint32_t code = ZelMatch_VerifyMatchParam(handle, farWord, param);
  if (code == kZelOk) param->differenceLimit = kOneStepDifferenceLimit;
  return code;
}

// The three comparisons answer yes or no, so a missing module must not come back as a nonzero code. The first
// two store limits in the module that a search under way reads, so only the last is answered during one.

uint32_t ZelMatch_IccEmuVerify0(ZelModule handle, const uint8_t* probeVector, const uint8_t* cardVector,
                                const uint8_t* weights, const void* /*reserved5*/, uint16_t* count,
                                int32_t* sum, const CardMatchParam* param) {
  if (!AllGiven(probeVector, cardVector, weights, count, sum, param)) return 0;
  const CardVectors vectors = VectorsAt(probeVector, cardVector, weights);
  return CompareOnCard(handle, Nesting::kRefused, [&](CardState& card) {
    return HandOut(CompareInOneStep(card, vectors, *param), *count, *sum);
  });
}

uint32_t ZelMatch_IccEmuVerify1(ZelModule handle, const uint8_t* probeVector, const uint8_t* cardVector,
                                const uint8_t* weights, uint16_t* count, int32_t* sum,
                                const CardMatchParam* param) {
  if (!AllGiven(probeVector, cardVector, weights, count, sum, param)) return 0;
  const CardVectors vectors = VectorsAt(probeVector, cardVector, weights);
  return CompareOnCard(handle, Nesting::kRefused, [&](CardState& card) {
    return HandOut(CompareFirstStep(card, vectors, *param), *count, *sum);
  });
}

uint32_t ZelMatch_IccEmuVerify2(ZelModule handle, uint32_t term1, uint32_t term2, uint32_t term3,
                                int32_t limit) {
  return CompareOnCard(handle, Nesting::kAllowed, [&](const CardState& card) {
    return Word(CompareSecondStep(card, std::array{term1, term2, term3}, limit));
  });
}

uint32_t ZelMatch_VerifyMatchSub(ZelModule handle, uint32_t sum, uint16_t count, int32_t secondValue,
                                 int32_t result, uint32_t* zero, uint32_t* term1, uint32_t* term2,
                                 uint32_t* term3, uint32_t* needsSecondStep, uint32_t* matched) {
  if (matched != nullptr) *matched = 0;
  return RunExport(handle, [&](ModuleRecord& module) -> uint32_t {
    if (!AllGiven(zero, term1, term2, term3, needsSecondStep, matched)) return kZelErrorArgument;
    const FirstStepSequel sequel = RecordFirstStep(module, sum, count, secondValue, result);
    *zero = 0;
    *term1 = sequel.secondStepTerms[0];
    *term2 = sequel.secondStepTerms[1];
    *term3 = sequel.secondStepTerms[2];
    *needsSecondStep = Word(sequel.needsSecondStep);
    *matched = Word(sequel.matched);
    return kZelOk;
  });
}

uint32_t ZelMatch_VerifyMatchSub0(ZelModule handle, uint32_t sum, uint16_t count, int32_t result,
                                  const void* /*reserved5*/, uint32_t* matched) {
  if (matched != nullptr) *matched = 0;
  return RunExport(handle, [&](ModuleRecord& module) -> uint32_t {
    if (matched == nullptr) return kZelErrorArgument;
    *matched = Word(RecordOneStep(module, sum, count, result));
    return kZelOk;
  });
}

uint32_t ZelMatch_VerifyInICCard0(ZelModule handle, const uint32_t* farWord, const uint8_t* cardVector,
                                  const uint8_t* probeVector, const uint8_t* weights, uint32_t* matched,
                                  uint32_t* kind) {
  if (matched != nullptr) *matched = 0;
  return RunExport(handle, [&](ModuleRecord& module) -> uint32_t {
    if (!AllGiven(cardVector, probeVector, weights, matched, kind)) return kZelErrorArgument;
    if (farWord == nullptr) return kZelOk;  // No score, no limits, no match.

    const auto match = MatchInOneStep(module, *farWord, VectorsAt(probeVector, cardVector, weights), *kind);
    if (!match) return ZEL_CARD_NO_PARAMETERS;
    *matched = Word(*match);
    return kZelOk;
  });
}
