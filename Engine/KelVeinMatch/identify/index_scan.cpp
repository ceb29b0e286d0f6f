#include "identify/index_scan.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/numeric.h"
#include "engine/match_engine.h"
#include "identify/comparison_log.h"
#include "identify/identify_job.h"
#include "identify/indexed_template.h"
#include "identify/ordered_scan.h"
#include "identify/trace_points.h"
#include "module/engine_setup.h"
#include "module/parameters.h"

namespace kel {
namespace {

constexpr double kUnitsPerDistance = 1e7;  // Of the scores in the ranking of hits.
constexpr int32_t kUnitsPerTracedUnit = 100000;
constexpr uint16_t kWorkersPoint = 256;

/// Logs the switches of this search, and flips the module's preferred template.
TemplateOrder ChooseTemplateOrder(Search& search) {
  IdentificationState& state = search.module.identification;
  state.preferredTemplate = state.preferredTemplate == 0 ? 1 : 0;
  const TemplateOrder order{
      .preferredFirst = state.preferredTemplateFirst != 0 && search.CandidateCount() > kFewCandidates,
      .byDefault = static_cast<uint8_t>(state.preferredTemplate)};

  uint8_t& flags = ComparisonLogOf(search.module).indexFlags;
  if (order.preferredFirst) flags |= kZelIndexLogPreferredFirst;
  if (state.stopAtFirstHit == 0) flags |= kZelIndexLogAllHits;
  if (state.skipUnusableCandidates != 0) flags |= kZelIndexLogSkipUnusable;
  if (order.byDefault == 1) flags |= kZelIndexLogSecondPreferred;
  return order;
}

class IndexScan {
 public:
  IndexScan(Search& search, const Ranking& rows, IdentifyJob& job)
      : search_(search),
        module_(search.module),
        log_(ComparisonLogOf(module_)),
        faults_(module_, SearchOperation::kIdentify),
        rows_(rows),
        job_(job) {}

  void Run() {
    if (MatchWorkerPool* pool = WorkerPoolOf(module_)) {
      MatchOnWorkers(*pool);
    } else {
      MatchInLine();
    }
    if (bestRow_) LogBestCandidate(*bestRow_);
    SortCandidates(hits_);
    ReportHits();
    if (IsAmbiguous()) ClearAmbiguousResult();
  }

 private:
  void RequireTimeLeft() const {
    if (search_.timeLimit.Exceeded()) faults_.Refuse(SearchFault::kTimeLimit, kZelErrorTimeLimit);
  }

  void MatchInLine() {
    SelectTwoStageProbes(module_, *module_.engine);
    for (size_t row = 0; row < rows_.size() && !search_.AbortRequested(); ++row) {
      StopIfHostAborts(module_, AbortTrace::kIndexScan);
      RequireTimeLeft();
      job_.MatchRow(search_.comparator, row, kIdentifyMatchFunction);
      Gather(row);
      if (module_.identification.stopAtFirstHit != 0 && !hits_.empty()) return;
    }
  }

  void MatchOnWorkers(MatchWorkerPool& pool) {
    TracePointData(module_.host, kIdentifyMatchFunction, kWorkersPoint,
                   std::array{static_cast<uint16_t>(module_.identification.workers.workerCount),
                              static_cast<uint16_t>(pool.RunningThreads())});
    RequireTimeLeft();
    const JobEnd end = pool.RunMatchWorkers(job_, search_.timeLimit);
    ClearMissCountOnAHit();
    if (end.abortAnswer != kZelAbortContinue) throw HostAbort{end.abortAnswer};
    if (end.code == kZelErrorTimeLimit) faults_.Refuse(SearchFault::kTimeLimit, kZelErrorTimeLimit);
    RequireOk(module_, end.code);

    for (size_t row = 0; row < rows_.size(); ++row) {
      if (job_.ResultOf(row).scorings > 0) {
        Gather(row);
      } else {
        module_.logs.process.abortMark = 1;  // Nothing else makes the workers leave a row.
      }
    }
  }

  // A hit clears the miss count once it is found, as it does in line, also when the host's callback, the time
  // limit or a failure ends the search before the hits are gathered. A candidate without an outcome record is
  // refused as it is gathered, and so is no hit.
  void ClearMissCountOnAHit() {
    for (size_t row = 0; row < rows_.size(); ++row) {
      const RowResult& result = job_.ResultOf(row);
      const bool recorded = search_.request.outcomes[rows_[row].candidate - 1] != nullptr;
      if (result.scorings > 0 && result.best.Matches() && recorded) {
        SetParam55Value(module_, 0);
        return;
      }
    }
  }

  void Gather(size_t row) {
    const RowResult& result = job_.ResultOf(row);
    const double score = result.best.score;
    const uint32_t number = rows_[row].candidate;
    const uint32_t position = number - 1;
    search_.scorings += result.scorings;
    WriteOutcome(search_.OutcomeOf(position), result.best);
    if (search_.TakeAsBest(position, score)) bestRow_ = row;
    if (!result.best.Matches()) return;

    // The count is cleared before anything that may fail.
    search_.AddHit(position, score);
    faults_.Allocating([&] { hits_.push_back({number, Truncate(0.5 - score * kUnitsPerDistance)}); });
  }

  void LogBestCandidate(size_t row) {
    const RowResult& result = job_.ResultOf(row);
    std::ranges::fill(log_.scores, RowResult::kNotScored);
    std::ranges::copy(result.scores, log_.scores);
    log_.threshold = ClampToFloat(result.best.threshold);
    log_.gate = result.gate;
    log_.bestRow = static_cast<uint16_t>(row + 1);

    BIR* record = search_.request.candidates[rows_[row].candidate - 1];
    if (!IsPresent(record)) return;
    const BIRView view = ParseBIRBlocks(module_, *record);
    log_.candidateKind = KindWordOf(*module_.engine, view.blocks[0]);
    GetTemplatePairHeader(module_, view.blocks[0], search_.probe);
    LogTemplateSlots(module_, view);
  }

  void ReportHits() {
    // Without a capacity the host has promised room for one number only.
    const size_t room = std::max(search_.request.capacity, 1U);
    for (size_t i = 0; i < hits_.size(); ++i) {
      const CandidateScore& hit = hits_[i];
      if (i < room) search_.result.hitNumbers.push_back(hit.candidate);
      if (i < kZelLoggedHits) {
        log_.hits[i] = {.candidate = static_cast<uint16_t>(hit.candidate),
                        .score = static_cast<float>(hit.score / -kUnitsPerDistance)};
      }
      // The text begins with a full-width space in Shift-JIS.
      module_.host.TraceToHost("\x81\x40%02d: %04d (%d)\n", static_cast<int>(i), hit.candidate,
                               hit.score / kUnitsPerTracedUnit);
    }
    if (hits_.empty()) module_.host.TraceLineNumber();
    log_.hitCount = static_cast<uint16_t>(hits_.size());
    log_.scoringCount = static_cast<uint16_t>(search_.scorings);
    log_.levelGap = static_cast<uint16_t>(module_.identification.n1LevelGap);
  }

  // From the job's own results: a host may give several candidates the same outcome record.
  int64_t SecurityLevelOf(const CandidateScore& hit) const {
    const auto row = std::ranges::find(rows_, hit.candidate, &CandidateScore::candidate);
    return job_.ResultOf(row - rows_.begin()).best.SecurityLevel();
  }

  // A host that asks for the one right candidate gets none when two are nearly as good.
  bool IsAmbiguous() const {
    const IdentificationState& state = module_.identification;
    return state.n1LevelGap >= 0 && state.indexMode == kFullIndexMode && search_.request.capacity == 1 &&
           hits_.size() >= 2 && SecurityLevelOf(hits_[0]) - SecurityLevelOf(hits_[1]) <= state.n1LevelGap;
  }

  void ClearAmbiguousResult() {
    search_.result.Discard();
    log_.indexFlags |= kZelIndexLogAmbiguous;
    const TraceLine line = std::source_location::current();
    module_.host.TraceToHost("L:%05d, N1FARthresh:%04d", line.Number(), module_.identification.n1LevelGap);
  }

  Search& search_;
  ModuleRecord& module_;
  ComparisonLog& log_;
  SearchFaults faults_;
  const Ranking& rows_;
  IdentifyJob& job_;
  Ranking hits_;
  std::optional<size_t> bestRow_;
};

}  // namespace

void IdentifyByIndex(Search& search) {
  const Preselection preselection = Preselect(search);
  const TemplateOrder order = ChooseTemplateOrder(search);
  IdentifyJob job = SearchFaults(search.module, SearchOperation::kIdentify).Allocating([&] {
    return IdentifyJob(search, preselection, order);
  });
  IndexScan(search, preselection.rows, job).Run();
}

}  // namespace kel
