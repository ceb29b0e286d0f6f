#include "identify/candidate_list.h"

#include <algorithm>
#include <utility>

#include "identify/scores.h"
#include "module/failure.h"

namespace kel {
namespace {

constexpr uint16_t kInsertFunction = 36;
constexpr MemorySite kArraySite{kInsertFunction, 1};
constexpr MemorySite kPositionSite{kInsertFunction, 2};
constexpr MemorySite kEntrySite{kInsertFunction, 3};

}  // namespace

void FreeCandidateList(CandidateResult** list, int32_t count) noexcept {
  if (list == nullptr) return;
  for (CandidateResult*& entry : std::span(list, std::max(count, 0))) {
    if (entry != nullptr) LLCSafeFree(std::exchange(entry->candidateInfo, nullptr));
    LLCSafeFree(std::exchange(entry, nullptr));
  }
  LLCSafeFree(list);
}

double ScoreOf(const CandidateResult& hit) { return FromFarWord(static_cast<uint32_t>(hit.farWord)); }

void CandidateList::InsertCandidate(const ModuleRecord& module, uint32_t position, double score) {
  // Words order like their values only among negative scores, and the best matches lie above 0.
  const uint32_t word = ToFarWord(score);
  const auto worse = std::ranges::find_if(
      Entries(), [&](const CandidateResult* entry) { return ScoreOf(*entry) < FromFarWord(word); });
  const auto place = worse - Entries().begin();

  if (capacity_ == 0 || count_ < capacity_) AppendBlankEntry(module);
  if (place == count_) return;

  // The last entry, be it blank or the one that drops out, moves up to take the hit.
  std::rotate(entries_ + place, entries_ + count_ - 1, entries_ + count_);
  entries_[place]->farWord = static_cast<int32_t>(word);
  *entries_[place]->candidateInfo = position;
}

void CandidateList::AppendBlankEntry(const ModuleRecord& module) {
  AllocateAt(module, kArraySite, [&] {
    const size_t bytes = (size_t{count_} + 1) * sizeof(void*);
    void* grown = LLCReAlloc(entries_, bytes);
    if (grown == nullptr) throw OutOfMemory(bytes);
    entries_ = static_cast<CandidateResult**>(grown);
  });
  auto position = AllocateAt(module, kPositionSite, [] { return MakeModulePtr<uint32_t>(); });
  auto entry = AllocateAt(module, kEntrySite, [] { return MakeModulePtr<CandidateResult>(); });
  entry->entryType = kZelCandidateByPosition;
  entry->candidateInfo = position.release();
  entries_[count_++] = entry.release();
}

void CandidateList::Clear() noexcept {
  FreeCandidateList(std::exchange(entries_, nullptr), static_cast<int32_t>(std::exchange(count_, 0)));
}

CandidateResult** CandidateList::Release() noexcept {
  if (count_ == 0) Clear();
  count_ = 0;
  return std::exchange(entries_, nullptr);
}

}  // namespace kel
