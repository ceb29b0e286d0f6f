#include "identify/search.h"

#include "identify/comparison_log.h"
#include "module/failure.h"
#include "module/parameters.h"

namespace kel {

Search::Search(ModuleRecord& searchingModule, const SearchRequest& hostRequest, SearchResult& output)
    : module(searchingModule),
      request(hostRequest),
      result(output),
      timeLimit(request.timeLimit),
      comparator(module, *module.engine, MatchPurpose::kIdentify, request.farLevel) {}

MatchOutcome& Search::OutcomeOf(uint32_t position) const {
  Require(module, request.outcomes[position], kZelErrorArgument);
  return *request.outcomes[position];
}

bool Search::AbortRequested() {
  if (!module.identification.abortRequest) return false;
  module.logs.process.abortMark = 1;
  return true;
}

bool Search::TakeAsBest(uint32_t position, double score) {
  if (bestScore_ && score <= *bestScore_) return false;
  bestScore_ = score;
  ComparisonLogOf(module).bestCandidate = static_cast<uint16_t>(NumberOf(position));
  return true;
}

void Search::AddHit(uint32_t position, double score) {
  // A host counts failed attempts with the miss count, so every hit clears it, whichever scan found it.
  SetParam55Value(module, 0);
  result.list.InsertCandidate(module, position, score);
}

void Search::TraceSummary(const char* format, TraceLine line) const {
  const uint32_t elapsed = timeLimit.ElapsedMilliseconds();
  const auto per = [&](uint32_t count) { return count != 0 ? elapsed / count : 0; };
  module.host.TraceToHost(format, line.Number(), elapsed, CandidateCount(), scorings, per(CandidateCount()),
                          per(scorings));
}

}  // namespace kel
