/*
 * Frames one search of a probe against many candidates, from the first trace line to the code for
 * the host. The way of searching is settled in two steps: the sequential one follows from module
 * settings and the request, while index mode also depends on the format of the opened probe. Both
 * paths work on one shared search object, which carries the probes, the comparator and the result.
 * Aborts and failures leave them as exceptions, and the entry function turns these into a code and
 * an emptied result.
 */
#include "identify/identification.h"

#include <cstddef>
#include <cstring>

#include "engine/match_engine.h"
#include "identify/comparison_log.h"
#include "identify/index_scan.h"
#include "identify/indexed_template.h"
#include "identify/ordered_scan.h"

namespace kel {
namespace {

/// A run may hold several searches, and each logs only what applies to it.
void ClearSearchLog(ComparisonLog& log) {
  // Fields declared before `bestCandidate` survive from search to search, so a field's place in
  // the struct decides whether it is cleared here.
  constexpr size_t kStart = offsetof(ComparisonLog, bestCandidate);
  std::memset(reinterpret_cast<uint8_t*>(&log) + kStart, 0, sizeof log - kStart);
}

bool RunsSequentially(const ModuleRecord& module, const SearchRequest& request) {
  return module.identification.sequential && module.enrolment.mode != kZelEnrolModeCompact &&
         request.candidates.size() > kFewCandidates;
}

void RunSequentially(Search& search) {
  ModuleRecord& module = search.module;
  module.host.TraceLineNumber();
  search.probe = OpenProbe(module, *search.request.probe);
  LogProbe(module, search.probe);
  StopIfHostAborts(module);
  IdentifySequential(search);
}

bool RunsInIndexMode(const Search& search) {
  const ModuleRecord& module = search.module;
  if (!search.request.useIndex || module.identification.indexMode == 0) return false;
  const auto tag = module.engine->GetTemplateFormatTag(search.probe);
  // A probe whose tag cannot be read falls back to the plain scan and is not refused here.
  return tag && IsIndexedFormat(*tag);
}

void RunPlainOrIndexed(Search& search) {
  ModuleRecord& module = search.module;
  const SearchRequest& request = search.request;
  search.probe = OpenProbe(module, *request.probe);
  if (request.secondProbe != nullptr) search.secondProbe = OpenProbe(module, *request.secondProbe);
  LogProbe(module, search.probe);
  StopIfHostAborts(module);

  search.comparator.SetSpeed(MatchSpeed::kFull);
  const bool indexMode = RunsInIndexMode(search);
  // Of two probes, the plain scan prepares the one that each template needs.
  if (indexMode || request.secondProbe == nullptr) search.comparator.Prepare(search.probe);
  const TraceLine line = std::source_location::current();
  module.host.TraceToHost(" L:%05d , %04d \n", line.Number(), search.timeLimit.ElapsedMilliseconds());

  if (indexMode) {
    IdentifyByIndex(search);
  } else {
    IdentifyPlain(search);
  }
  // An abort leaves by exception, so this summary is traced just for a scan that returned.
  search.TraceSummary("L:%05d , (%04d / %d / %d) %04d %04d \n");
}

}  // namespace

uint32_t IdentifyMatch(ModuleRecord& module, const SearchRequest& request, SearchResult& result) {
  Search search(module, request, result);
  search.comparator.DisableEarlyStop();
  module.host.TraceLineNumber();
  LogComparisonStart(module);
  ClearSearchLog(ComparisonLogOf(module));

  const bool sequential = RunsSequentially(module, request);
  // A quiet abort also yields `kZelOk`, so the code cannot tell it from a completed search. This
  // flag can, because an exception skips its assignment.
  bool finished = false;
  const uint32_t code = CatchAbort(module, [&] {
    (sequential ? RunSequentially : RunPlainOrIndexed)(search);
    finished = true;
  });
  // The host has a last chance to withdraw, whatever the code.
  const bool withdrawn = !sequential && module.host.PollAbort() != kZelAbortContinue;
  if (!finished || withdrawn) result.Discard();
  return code;
}

}  // namespace kel
