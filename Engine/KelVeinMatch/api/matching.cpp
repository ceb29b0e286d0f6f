// Verification and identification.
#include <algorithm>
#include <type_traits>

#include "identify/identification.h"
#include "identify/scores.h"
#include "identify/verification.h"
#include "module/failure.h"
#include "module/records.h"
#include "zel_match.h"

using namespace kel;

namespace {

bool IsFarLevel(const uint32_t* level) { return level != nullptr && *level < kZelFarLevelCount; }

bool IsGiven(const InputCandidates* input) {
  return input != nullptr && input->set != nullptr &&
         (input->set->count == 0 || input->set->records != nullptr);
}

template <typename T>
void StoreIfWanted(T* output, std::type_identity_t<T> value) {
  if (output != nullptr) *output = value;
}

}  // namespace

uint32_t ZelMatch_VerifyMatch(ZelModule handle, const uint32_t* farLevel, const void* /*reserved3*/,
                              const void* /*reserved4*/, const InputBIR* probe, const InputBIR* enrolled,
                              const void* /*reserved7*/, uint32_t* matched, uint32_t* farWord,
                              const void* /*reserved10*/, const void* /*reserved11*/,
                              MatchOutcome* const* outcome) {
  StoreIfWanted(matched, 0);
  return RunExport(handle, [&](ModuleRecord& module) -> uint32_t {
    if (!module.engine) return kZelErrorNoModule;
    if (!NamesRecord(probe) || !NamesRecord(enrolled) || !IsFarLevel(farLevel)) return kZelErrorArgument;
    if (outcome == nullptr || *outcome == nullptr) return kZelErrorArgument;

    const Verification result = VerifyMatch(module, *farLevel, *probe, *enrolled, **outcome);
    StoreIfWanted(matched, result.matched ? 1 : 0);
    StoreIfWanted(farWord, ToFarWord(result.bestScore));
    return result.code;
  });
}

uint32_t ZelMatch_IdentifyMatch(ZelModule handle, const uint32_t* farLevel, const void* /*reserved3*/,
                                const void* /*reserved4*/, const InputBIR* probe,
                                const InputCandidates* candidates, uint32_t /*reserved7*/, uint32_t useIndex,
                                uint32_t capacity, uint32_t* resultCount, CandidateResult*** results,
                                uint32_t* hitNumbers, MatchOutcome* const* outcomes, int32_t timeLimit,
                                const uint8_t* const* cardVectors, const InputBIR* secondProbe) {
  StoreIfWanted(resultCount, 0);
  StoreIfWanted(results, nullptr);
  StoreIfWanted(hitNumbers, 0);
  return RunExport(handle, [&](ModuleRecord& module) -> uint32_t {
    if (!module.engine) return kZelErrorNoModule;
    if (!NamesRecord(probe) || !IsGiven(candidates) || !IsFarLevel(farLevel) || outcomes == nullptr) {
      return kZelErrorArgument;
    }
    const SearchRequest request{.farLevel = *farLevel,
                                .probe = probe,
                                .secondProbe = NamesRecord(secondProbe) ? secondProbe : nullptr,
                                .candidates = {candidates->set->records, candidates->set->count},
                                .outcomes = outcomes,
                                .cardVectors = cardVectors,
                                .useIndex = useIndex != 0,
                                .wantsHitNumbers = hitNumbers != nullptr,
                                .capacity = static_cast<int32_t>(capacity) > 0 ? capacity : 0,
                                .timeLimit = timeLimit};
    SearchResult result(request.capacity);
    const uint32_t code = IdentifyMatch(module, request, result);

    StoreIfWanted(resultCount, static_cast<uint32_t>(result.list.Entries().size()));
    if (results != nullptr) *results = result.list.Release();
    if (hitNumbers != nullptr) std::ranges::copy(result.hitNumbers, hitNumbers);
    return code;
  });
}

uint32_t ZelMatch_ConvSimilarity2FAR(ZelModule /*handle*/, double similarity) {
  return ToFarWord(similarity);
}

double ZelMatch_ConvFAR2Similarity(ZelModule /*handle*/, uint32_t farWord) { return FromFarWord(farWord); }
