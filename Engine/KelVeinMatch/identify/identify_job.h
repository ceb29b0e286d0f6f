// The full comparison of the candidates that pre-selection has kept, row by row.
//
// Matching a row changes nothing but that row's result. The caller's thread gathers the results in row order,
// so a search comes out the same whether it or any number of workers did the matching.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "identify/preselection.h"
#include "identify/worker_pool.h"

namespace kel {

/// The number of `ZelMatch_IdentifyMatch` in trace points.
inline constexpr uint16_t kIdentifyMatchFunction = 79;

/// What matching one candidate gave.
struct RowResult {
  /// What the log shows for a template that was not scored. It is no score: it would match.
  static constexpr float kNotScored = -1e-8F;

  RatedScore best;  ///< Of the templates that were scored.
  std::array<float, kZelIndexedTemplates> scores{kNotScored, kNotScored};  ///< For the log.
  float gate = 0;                                                          ///< For the log.
  uint32_t scorings = 0;  ///< 0 until the row has been matched.
};

/// How the two templates of a candidate are tried.
struct TemplateOrder {
  bool preferredFirst = false;  ///< Score the other one only when the preferred one passes a gate.
  uint8_t byDefault = 0;        ///< The preferred one, unless the index knows better.
};

class IdentifyJob final : public WorkerJob {
 public:
  /// Keeps both references. Throws when there is no memory for the results.
  IdentifyJob(const Search& search, const Preselection& preselection, TemplateOrder order);

  /// Matches one row with the prepared probe. `traceFunction` numbers its trace points.
  void MatchRow(Comparator& comparator, size_t row, uint16_t traceFunction);

  /// A worker's part: prepares the probe, and takes rows until none is left, the job is stopped or the host
  /// requests an abort.
  void MatchCandidateSlice(MatchWorkerSlot& slot, const std::atomic<bool>& stop) override;

  /// Not to be read while workers are in the job.
  const RowResult& ResultOf(size_t row) const { return results_[row]; }

 private:
  size_t PreferredTemplate(const CandidateScore& row) const;
  RowResult ScoreCandidate(Comparator& comparator, const CandidateScore& row, const BIRView& record) const;

  const Search& search_;
  const ModuleRecord& module_;
  const Preselection& preselection_;
  TemplateOrder order_;
  ModuleVector<RowResult> results_;
  std::atomic<size_t> nextRow_ = 0;
};

}  // namespace kel
