// One identification in progress: what the host asked for, what has been found, and the steps that the
// plain scan, the sequential scan and index mode have in common.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <span>

#include "identify/candidate_list.h"
#include "identify/comparator.h"
#include "identify/stopwatch.h"
#include "module/module_record.h"

namespace kel {

/// The arguments of `ZelMatch_IdentifyMatch`. All pointers are the host's.
struct SearchRequest {
  uint32_t farLevel = 0;
  const InputBIR* probe = nullptr;
  const InputBIR* secondProbe = nullptr;  ///< Optional.
  std::span<BIR* const> candidates;
  MatchOutcome* const* outcomes = nullptr;      ///< By position.
  const uint8_t* const* cardVectors = nullptr;  ///< By position; optional.
  bool useIndex = false;
  bool wantsHitNumbers = false;
  uint32_t capacity = 0;  ///< 0 is no limit.
  int32_t timeLimit = 0;  ///< Seconds.
};

/// What goes back to the host.
struct SearchResult {
  explicit SearchResult(uint32_t capacity) : list(capacity) {}

  void Discard() noexcept {
    list.Clear();
    hitNumbers.clear();
  }

  CandidateList list;
  ModuleVector<uint32_t> hitNumbers;  ///< No more than the host has room for.
};

/// Whether an entry of the host's candidate set holds a record.
inline bool IsPresent(const BIR* candidate) { return candidate != nullptr && candidate->data != nullptr; }

/// A candidate's number in logs, traces and error details.
constexpr uint32_t NumberOf(uint32_t position) { return position + 1; }

/// For the caller's thread; the workers read only `module` and `request`.
class Search {
 public:
  /// Needs a module with an engine. Starts the clock.
  Search(ModuleRecord& searchingModule, const SearchRequest& hostRequest, SearchResult& output);

  uint32_t CandidateCount() const { return static_cast<uint32_t>(request.candidates.size()); }

  /// The host's record for a candidate. Refuses with `kZelErrorArgument` when it gave none.
  MatchOutcome& OutcomeOf(uint32_t position) const;
  /// Refuses with `kZelErrorArgument` a candidate for which the host gave no record.
  void RequireOutcome(uint32_t position) const { static_cast<void>(OutcomeOf(position)); }

  /// Whether the host has asked to end the search with what it has found; the `ProcessLog` notes that.
  bool AbortRequested();

  /// Notes the candidate in the log as the best one, if it is. The caller then logs the rest about it.
  bool TakeAsBest(uint32_t position, double score);

  /// Enters a candidate that matches into the result list, and clears the miss count.
  void AddHit(uint32_t position, double score);

  /// Traces the figures of the finished search. `format` takes six numbers: the line, the milliseconds, the
  /// candidates, the scorings, and the milliseconds for each of those two.
  void TraceSummary(const char* format, TraceLine line = std::source_location::current()) const;

  ModuleRecord& module;
  const SearchRequest& request;
  SearchResult& result;
  const TimeLimit timeLimit;
  Comparator comparator;  ///< On the module's engine.
  ByteView probe;
  ByteView secondProbe;  ///< Empty without one.
  uint32_t scorings = 0;

 private:
  std::optional<double> bestScore_;
};

}  // namespace kel
