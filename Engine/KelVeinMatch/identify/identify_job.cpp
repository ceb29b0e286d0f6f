/*
 * Compares the probe in full with each candidate row it is given and stores one result per row.
 * The caller's thread may do this row by row, or several workers may share the job, drawing row
 * numbers from one atomic counter. For each row, the record is opened again, the template to try
 * first is chosen, and a gate decides whether the second one is scored too. Results stay in row
 * order whatever order the workers finish in.
 */
#include "identify/identify_job.h"

#include "engine/match_engine.h"
#include "identify/indexed_template.h"
#include "identify/trace_points.h"

namespace kel {
namespace {

/// In the full index mode, a preferred template must score this for the other one to be tried.
constexpr double kFullModeGate = -0.22;

constexpr uint16_t kSliceFunction = 126;
constexpr uint16_t kNoProbePoint = 1;
constexpr uint16_t kRowStartPoint = 8;
constexpr uint16_t kRowEndPoint = 13;

/// The data of `kRowEndPoint`. Numbers are their low bits.
struct RowTrace {
  float score;
  uint16_t position;
  uint16_t indexDistance;
  uint16_t kindWord;  // Of the first template.
  uint8_t row;        // From 1.
  uint8_t preferredTemplate;
  uint16_t milliseconds;
  uint8_t hit;
  uint8_t reserved15;
};

// The fields fill the 16 bytes without padding: 4 for the score, 6 for three words, 2 single
// bytes, 2 for the time and 2 last bytes.
static_assert(sizeof(RowTrace) == 16);

}  // namespace

IdentifyJob::IdentifyJob(const Search& search, const Preselection& preselection, TemplateOrder order)
    : search_(search),
      module_(search.module),
      preselection_(preselection),
      order_(order),
      results_(preselection.rows.size()) {}

// Every worker builds its own comparator on its slot's engine, so the workers have just the row
// counter and the results array in common, and each writes to different elements of that array.
void IdentifyJob::MatchCandidateSlice(MatchWorkerSlot& slot, const std::atomic<bool>& stop) {
  Comparator comparator(module_, *slot.engine, MatchPurpose::kIdentify, search_.request.farLevel);
  try {
    comparator.SetSpeed(MatchSpeed::kFull);
    comparator.Prepare(search_.probe);
  } catch (const ExportFailure&) {
    // Whatever code the preparation failed with, the pool sees an internal error; the trace point
    // is reported first.
    ReportPoolFailure(module_.host, {.function = kSliceFunction, .point = kNoProbePoint});
    throw ExportFailure{kZelErrorInternal};
  }

  while (!stop && !module_.identification.abortRequest) {
    // The atomic increment hands each row to one worker. The counter may run past the end: with 3
    // rows and 2 workers that both run dry, it stops at 5. A row once taken is matched before the
    // stop flag is looked at again.
    const size_t row = nextRow_++;
    if (row >= results_.size()) return;
    MatchRow(comparator, row, kSliceFunction);
    ++slot.candidatesDone;
  }
}

void IdentifyJob::MatchRow(Comparator& comparator, size_t row, uint16_t traceFunction) {
  const Stopwatch watch;
  const CandidateScore& entry = preselection_.rows[row];
  // Candidate numbers count from 1, positions in the request from 0.
  const uint32_t position = entry.candidate - 1;
  const SearchFaults faults(module_, SearchOperation::kIdentify);

  // Pre-selection has seen to this, but the host's callbacks have run since.
  BIR* record = search_.request.candidates[position];
  if (!IsPresent(record)) faults.RefuseCandidate(entry.candidate, SearchFault::kMissing);
  const BIRView view = faults.Opening([&] { return ParseBIRBlocks(module_, *record); });
  if (view.blockCount != kZelIndexedTemplates) faults.RefuseCandidate(entry.candidate, SearchFault::kMissing);

  TracePoint(module_.host, traceFunction, kRowStartPoint);
  const RowResult& result = results_[row] = ScoreCandidate(comparator, entry, view);
  TracePointData(module_.host, traceFunction, kRowEndPoint,
                 RowTrace{.score = ClampToFloat(result.best.score),
                          .position = static_cast<uint16_t>(position),
                          .indexDistance = static_cast<uint16_t>(entry.score),
                          .kindWord = KindWordOf(comparator.Engine(), view.blocks[0]),
                          .row = static_cast<uint8_t>(row + 1),
                          .preferredTemplate = static_cast<uint8_t>(PreferredTemplate(entry)),
                          .milliseconds = static_cast<uint16_t>(watch.Milliseconds()),
                          .hit = result.best.Matches()});
}

size_t IdentifyJob::PreferredTemplate(const CandidateScore& row) const {
  size_t preferred = 0;
  if (order_.preferredFirst) {
    const bool indexKnows = preselection_.ranked && module_.identification.indexMode == kFullIndexMode;
    // A `bestTemplate` outside 0 and 1 means that the index has no opinion, and the default
    // applies.
    preferred = indexKnows && row.bestTemplate < kZelIndexedTemplates ? row.bestTemplate : order_.byDefault;
  }
  // The fallback is returned without a test of its own, so this relies on a row having at least
  // one usable template. With template 0 preferred but unusable, the answer is 1.
  return row.usable[preferred] ? preferred : 1 - preferred;
}

RowResult IdentifyJob::ScoreCandidate(Comparator& comparator, const CandidateScore& row,
                                      const BIRView& record) const {
  const size_t preferred = PreferredTemplate(row);
  const size_t other = 1 - preferred;
  // Every template that pre-selection admits is two-stage, and of a format with the same thresholds.
  const StageThresholds thresholds = comparator.ThresholdsFor(record.blocks[preferred]);
  if ((module_.matching.secondStage & kZelSecondStageIdentify) != 0) {
    comparator.EnableSecondStage(thresholds.secondBound, thresholds.scaledSecondBound);
  } else {
    comparator.DisableSecondStage();
  }
  // The fixed gate needs both conditions. Otherwise the gate comes from the thresholds of the
  // preferred template; it is logged even when it decides nothing.
  const bool fixedGate = order_.preferredFirst && module_.identification.indexMode == kFullIndexMode;
  const double gate = fixedGate ? kFullModeGate : thresholds.levelBase;

  RowResult result{.gate = ClampToFloat(gate)};
  const auto score = [&](size_t index) {
    const RatedScore rated = comparator.Score(record.blocks[index], thresholds);
    result.scores[index] = ClampToFloat(rated.score);
    // The first score is taken unconditionally, so the default value of `best` never competes. A
    // later one must be strictly higher, so a tie stays with the preferred template.
    if (result.scorings++ == 0 || rated.score > result.best.score) result.best = rated;
  };
  score(preferred);
  // With the fixed gate of -0.22, a preferred score of -0.30 ends the row after one scoring, while
  // -0.10 lets the other template be tried. Without `preferredFirst`, both usable templates are
  // scored and the gate is ignored.
  if (row.usable[other] && (!order_.preferredFirst || result.best.score >= gate)) score(other);
  return result;
}

}  // namespace kel
