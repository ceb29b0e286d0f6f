#include "engine/match_engine.h"
#include "identify/comparison_log.h"
#include "identify/ordered_scan.h"

namespace kel {
namespace {

class SequentialScan final : public OrderedScan {
 public:
  explicit SequentialScan(Search& search) : OrderedScan(search, AbortTrace::kUsual), module_(search.module) {}
  SequentialScan(const SequentialScan&) = delete;
  SequentialScan& operator=(const SequentialScan&) = delete;

  // However the scan ends, no later verification may decide by fast scores.
  ~SequentialScan() {
    if (speed_ == MatchSpeed::kFull) return;
    static_cast<void>(module_.engine->SetMatchParamMode(static_cast<int>(MatchSpeed::kFull)));
  }

  void PrepareProbe(MatchSpeed speed) {
    speed_ = speed;
    search_.comparator.SetSpeed(speed);
    search_.comparator.Prepare(search_.probe);
  }

 private:
  Next Examine(const Candidate& candidate) override {
    const RatedScore fast = ScoreTemplate(candidate, 0);
    NoteFirstScore(candidate, fast.score);
    if (fast.score < fast.levelBase) return Next::kGoOn;

    PrepareProbe(MatchSpeed::kFull);
    for (size_t i = 0; i < candidate.templateCount; ++i) {
      PollAbort();
      const RatedScore full = ScoreTemplate(candidate, i);
      LogTemplateScore(module_, i, full.score);
      if (full.Matches()) return EndWithHit(candidate, full.score);
    }
    PrepareProbe(MatchSpeed::kFast);
    return Next::kGoOn;
  }

  RatedScore ScoreTemplate(const Candidate& candidate, size_t index) {
    const StageThresholds thresholds = Admit(candidate, index);
    const TraceLine line = std::source_location::current();
    module_.host.TraceToHost("L:%05d , %05d, %d .... ", line.Number(), NumberOf(candidate.position),
                             static_cast<int>(index + 1));
    const Stopwatch watch;
    const RatedScore rated = search_.comparator.Score(candidate.record.blocks[index], thresholds);
    module_.host.TraceToHost("L:%05d , ( %04d ) , %lf \n", line.Number(), watch.Milliseconds(), rated.score);
    return rated;
  }

  ModuleRecord& module_;
  MatchSpeed speed_ = MatchSpeed::kFull;
};

}  // namespace

void IdentifySequential(Search& search) {
  SequentialScan scan(search);
  scan.PrepareProbe(MatchSpeed::kFast);
  const TraceLine line = std::source_location::current();
  search.module.host.TraceToHost("L:%05d , %04d \n", line.Number(), search.timeLimit.ElapsedMilliseconds());
  scan.Run();
  search.TraceSummary("L:%05d , %04d / %d / %d %04d %04d \n");
}

}  // namespace kel
