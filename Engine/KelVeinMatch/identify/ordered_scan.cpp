/*
 * Walks the candidates in the host's order and hands each one that holds templates to `Examine`,
 * which the derived scan supplies. Ahead of each candidate it checks for an abort and for the time
 * limit; then it opens the record, sizes the module's working arrays and caps the number of
 * templates to try. `Admit`, `NoteFirstScore` and `EndWithHit` are the steps that a derived scan
 * calls around its own scoring, and they write to the comparison log that belongs to the module.
 */
#include "identify/ordered_scan.h"

#include <algorithm>

#include "identify/comparison_log.h"
#include "module/records.h"

namespace kel {
namespace {

constexpr size_t kMaxTemplatesTried = 3;

}  // namespace

void OrderedScan::Run() {
  for (uint32_t position = 0; position < search_.CandidateCount(); ++position) {
    if (search_.AbortRequested()) return;
    PollAbort();
    Require(search_.module, !search_.timeLimit.Exceeded(), kZelErrorTimeLimit);
    BIR* record = search_.request.candidates[position];
    if (IsPresent(record) && Visit(position, *record) == Next::kStop) return;
  }
}

OrderedScan::Next OrderedScan::Visit(uint32_t position, BIR& record) {
  ModuleRecord& module = search_.module;
  const BIRView view = OpenBIRView(module, record);
  const ScopedWorkRecord workRecord(module, record.data);
  if (view.blockCount == 0) return Next::kGoOn;
  AllocCandidateArrays(module, *view.work, view.blockCount);

  // A record of 5 templates gives 3 here; in compact mode with 2 templates per enrolment it gives
  // 2.
  size_t templateCount = std::min(view.blockCount, kMaxTemplatesTried);
  if (module.enrolment.mode == kZelEnrolModeCompact) {
    templateCount = std::min<size_t>(templateCount, module.enrolment.templatesPerEnrolment);
  }
  // Only the plain scan writes the outcome, but a host's missing record meets the same refusal from both.
  search_.RequireOutcome(position);
  // `Candidate` refers to `view` without owning it, so it must not be kept beyond this call.
  return Examine({position, view, templateCount});
}

// The log is written last, so a template refused for its kind leaves the earlier thresholds there.
StageThresholds OrderedScan::Admit(const Candidate& candidate, size_t index) {
  const ByteView stream = candidate.record.blocks[index];
  const StageThresholds thresholds = search_.comparator.ThresholdsFor(stream);
  search_.comparator.RequireSameKind(stream, NumberOf(candidate.position));

  ComparisonLog& log = ComparisonLogOf(search_.module);
  log.threshold = ClampToFloat(thresholds.threshold);
  log.gate = ClampToFloat(thresholds.levelBase);
  return thresholds;
}

// For a new best the old scores are zeroed first, or a candidate with fewer templates would show
// some of its predecessor's.
void OrderedScan::NoteFirstScore(const Candidate& candidate, double score) {
  ++search_.scorings;
  if (!search_.TakeAsBest(candidate.position, score)) return;
  ModuleRecord& module = search_.module;
  std::ranges::fill(ComparisonLogOf(module).scores, 0.0F);
  LogTemplateScore(module, 0, score);
  if (IsCompactRecord(module, candidate.record)) LogCompactScores(module);
  LogEnrolledRecord(module, candidate.record, search_.comparator.Probe());
}

// The first log slot is enough, since `kStop` makes `Run` return at once.
OrderedScan::Next OrderedScan::EndWithHit(const Candidate& candidate, double score) {
  const uint32_t number = NumberOf(candidate.position);
  search_.AddHit(candidate.position, score);
  search_.result.hitNumbers.push_back(number);
  ComparisonLogOf(search_.module).hits[0] = {.candidate = static_cast<uint16_t>(number),
                                             .score = ClampToFloat(score)};
  return Next::kStop;
}

void OrderedScan::PollAbort(TraceLine line) const { StopIfHostAborts(search_.module, abortTrace_, line); }

}  // namespace kel
