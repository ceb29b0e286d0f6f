#include "identify/verification.h"

#include <algorithm>

#include "engine/match_engine.h"
#include "identify/comparator.h"
#include "identify/comparison_log.h"
#include "identify/host_abort.h"
#include "module/parameters.h"

namespace kel {
namespace {

class Verifier {
 public:
  Verifier(ModuleRecord& module, uint32_t farLevel, MatchOutcome& outcome, Verification& result)
      : module_(module),
        comparator_(module, *module.engine, MatchPurpose::kVerify, farLevel),
        outcome_(outcome),
        result_(result) {}

  void PrepareProbe(const InputBIR& input) {
    const ByteView probe = OpenProbe(module_, input);
    LogProbe(module_, probe);
    StopIfHostAborts(module_);
    comparator_.Prepare(probe, kZelErrorArgument);
  }

  void CompareWith(const InputBIR& input) {
    const BIRView enrolled = GetReferenceTemplate(module_, input);
    const ScopedWorkRecord workRecord(module_, enrolled.record->data);
    AllocCandidateArrays(module_, *enrolled.work, enrolled.blockCount);
    LogEnrolledRecord(module_, enrolled, comparator_.Probe());

    for (size_t i = 0; i < enrolled.blockCount; ++i) {
      StopIfHostAborts(module_);
      if (!enrolled.blocks[i].empty()) CompareTemplate(enrolled, i);
      if (result_.matched && !ScoresAll()) return;
    }
  }

 private:
  bool ScoresAll() const { return module_.matching.scoreAllTemplates != 0; }

  void CompareTemplate(const BIRView& enrolled, size_t index) {
    const ByteView stream = enrolled.blocks[index];
    comparator_.RequireSameKind(stream);
    const StageThresholds thresholds = comparator_.ThresholdsFor(stream);
    if (module_.enrolment.mode == kZelEnrolModeCompact) {
      module_.matching.scaledThreshold = thresholds.scaledThreshold;
    }
    SetEarlyStop(thresholds);
    SetSecondStage(thresholds);

    const RatedScore rated = comparator_.Score(stream, thresholds);
    UpdateOutcome(outcome_, rated);
    LogTemplateScore(module_, index, rated.score);
    if (IsCompactRecord(module_, enrolled)) LogCompactScores(module_);
    ComparisonLogOf(module_).threshold = ClampToFloat(rated.threshold);

    result_.bestScore = std::max(result_.bestScore, rated.score);
    if (rated.Matches()) {
      result_.matched = true;
      SetParam55Value(module_, 0);
    }
  }

  // Where any match will do, the engine need not look for the best pair of captures.
  void SetEarlyStop(const StageThresholds& thresholds) {
    if (ScoresAll()) {
      comparator_.DisableEarlyStop();
    } else if (module_.enrolment.mode == kZelEnrolModeCompact) {
      module_.engine->SetMatchThresholdScaled(thresholds.scaledThreshold);
    } else {
      module_.engine->SetMatchThreshold(thresholds.threshold);
    }
  }

  void SetSecondStage(const StageThresholds& thresholds) {
    const uint32_t wanted = ScoresAll() ? kZelSecondStageVerifyAll : kZelSecondStageVerify;
    if ((module_.matching.secondStage & wanted) == 0) {
      comparator_.DisableSecondStage();
    } else if (ScoresAll()) {
      comparator_.EnableSecondStage(thresholds.secondBound, thresholds.scaledSecondBound);
    } else {
      comparator_.EnableSecondStage(thresholds.threshold, thresholds.scaledThreshold);
    }
  }

  ModuleRecord& module_;
  Comparator comparator_;
  MatchOutcome& outcome_;
  Verification& result_;
};

}  // namespace

Verification VerifyMatch(ModuleRecord& module, uint32_t farLevel, const InputBIR& probe,
                         const InputBIR& enrolled, MatchOutcome& outcome) noexcept {
  LogComparisonStart(module);
  SetTag(module.logs.match, LogTag::kVerification);

  Verification result;
  result.code = CatchAbort(module, [&] {
    Verifier verifier(module, farLevel, outcome, result);
    verifier.PrepareProbe(probe);
    verifier.CompareWith(enrolled);
  });
  if (result.code != kZelOk) result.matched = false;
  return result;
}

}  // namespace kel
