// The two ways of searching that take the candidates in the host's order and end at the first hit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "identify/host_abort.h"
#include "identify/search.h"

namespace kel {

/// Up to this many candidates are few: no gate spares any of their templates.
inline constexpr uint32_t kFewCandidates = 2;

/// The plain scan: a candidate's first template decides whether its others are worth scoring. Needs the
/// search's probes, and the full matching speed.
void IdentifyPlain(Search& search);

/// The sequential scan: a fast comparison with a candidate's first template decides whether its templates are
/// scored in full. Needs the search's probe, and leaves the engine at the full matching speed.
void IdentifySequential(Search& search);

/// The walk over the candidates that both scans share.
class OrderedScan {
 public:
  OrderedScan(const OrderedScan&) = delete;
  OrderedScan& operator=(const OrderedScan&) = delete;

  /// Examines each candidate that has a template, until one ends the scan. Refuses with `kZelErrorArgument`
  /// one that has no outcome record.
  void Run();

 protected:
  struct Candidate {
    uint32_t position;
    const BIRView& record;
    size_t templateCount;  ///< How many of its templates may be tried.
  };

  enum class Next { kGoOn, kStop };

  OrderedScan(Search& search, AbortTrace abortTrace) : search_(search), abortTrace_(abortTrace) {}
  ~OrderedScan() = default;

  virtual Next Examine(const Candidate& candidate) = 0;

  /// The thresholds for one template, which must be of the probe's kind. They go into the log.
  StageThresholds Admit(const Candidate& candidate, size_t index);

  /// Counts the scoring of a first template, and logs the candidate when it is the best so far.
  void NoteFirstScore(const Candidate& candidate, double score);

  /// Enters the one hit of the scan into all outputs.
  Next EndWithHit(const Candidate& candidate, double score);

  void PollAbort(TraceLine line = std::source_location::current()) const;

  Search& search_;

 private:
  Next Visit(uint32_t position, BIR& record);

  AbortTrace abortTrace_;
};

}  // namespace kel
