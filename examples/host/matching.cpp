/*
 * Hands a probe and stored records to the library's matching calls, and turns what comes back into
 * plain C++ results. The decision is the library's own; the score is converted separately from the
 * word that the call reports. `Identify` copies the library's result list before it releases it,
 * so nothing returned depends on the library's memory.
 */
#include "host/matching.h"

#include "host/session.h"

namespace example {

Verification Verify(ZelModule module, const Record& probe, const Record& templates, uint32_t farLevel) {
  const InputBIR probeInput = probe.Input();
  const InputBIR templatesInput = templates.Input();
  MatchOutcome outcome{};
  // The call takes a list of pointers to outcomes, here a list of one.
  MatchOutcome* const outcomePointer = &outcome;
  uint32_t matched = 0;
  uint32_t farWord = 0;
  Check(ZelMatch_VerifyMatch(module, &farLevel, nullptr, nullptr, &probeInput, &templatesInput, nullptr,
                             &matched, &farWord, nullptr, nullptr, &outcomePointer),
        "ZelMatch_VerifyMatch");
  return {.matched = matched != 0, .score = ZelMatch_ConvFAR2Similarity(module, farWord)};
}

Identification Identify(ZelModule module, const Record& probe, std::span<const Record> gallery,
                        const Search& search) {
  Identification result;
  // Sized before the loop takes addresses of its elements; growing it later would move them and
  // leave the pointers dangling.
  result.outcomes.resize(gallery.size());
  std::vector<BIR*> records;
  std::vector<MatchOutcome*> outcomes;
  for (size_t i = 0; i < gallery.size(); ++i) {
    records.push_back(gallery[i].Get());
    outcomes.push_back(&result.outcomes[i]);
  }
  const CandidateSet set{.count = static_cast<uint32_t>(records.size()), .records = records.data()};
  const InputCandidates candidates{.form = 0, .set = &set};
  const InputBIR probeInput = probe.Input();

  uint32_t count = 0;
  CandidateResult** list = nullptr;
  // One entry more than the capacity, so there is an array to point to even for capacity 0, which
  // asks for all hits.
  std::vector<uint32_t> hitNumbers(size_t{search.capacity} + 1);
  Check(ZelMatch_IdentifyMatch(module, &search.farLevel, nullptr, nullptr, &probeInput, &candidates, 0,
                               search.useIndex ? 1 : 0, search.capacity, &count, &list, hitNumbers.data(),
                               outcomes.data(), search.timeLimit, search.cardVectors.data(), nullptr),
        "ZelMatch_IdentifyMatch");

  for (const CandidateResult* entry : std::span(list, count)) {
    // The candidate's information is copied as the position, because the entry is gone after the
    // release below.
    result.hits.push_back({*entry->candidateInfo, ZelMatch_ConvFAR2Similarity(module, entry->farWord)});
  }
  // This command takes its count in place of a pointer.
  ZelMatch_ProcessSub(module, kZelCommandReleaseResults, list, reinterpret_cast<void*>(uintptr_t{count}),
                      nullptr);
  return result;
}

}  // namespace example
