// The list of hits that an identification hands to the host: an array of pointers to entries, each of which
// points to its candidate's position. All three are blocks of module memory.
#pragma once

#include <cstdint>
#include <span>

#include "module/module_record.h"

namespace kel {

/// Frees the first `count` entries of a list, and then its array. Accepts a null list and null entries.
void FreeCandidateList(CandidateResult** list, int32_t count) noexcept;

/// The score of a hit, as far as its FAR word keeps it.
double ScoreOf(const CandidateResult& hit);

/// Owns a list until the host takes it.
class CandidateList {
 public:
  /// A capacity of 0 is no limit.
  explicit CandidateList(uint32_t capacity) : capacity_(capacity) {}
  CandidateList(const CandidateList&) = delete;
  CandidateList& operator=(const CandidateList&) = delete;
  ~CandidateList() { Clear(); }

  /// Enters a hit behind all that score as well or better; a full list loses its worst. Refuses with
  /// `kZelErrorMemory`, and then keeps its entries.
  void InsertCandidate(const ModuleRecord& module, uint32_t position, double score);

  /// Best first.
  std::span<const CandidateResult* const> Entries() const { return {entries_, count_}; }

  void Clear() noexcept;

  /// Gives the list up, to be freed by `FreeCandidateList`. Null when it has no entries.
  [[nodiscard]] CandidateResult** Release() noexcept;

 private:
  void AppendBlankEntry(const ModuleRecord& module);

  uint32_t capacity_;
  uint32_t count_ = 0;
  CandidateResult** entries_ = nullptr;
};

}  // namespace kel
