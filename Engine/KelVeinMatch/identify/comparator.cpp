#include "identify/comparator.h"

#include <limits>

#include "engine/match_engine.h"
#include "module/failure.h"
#include "module/records.h"

namespace kel {
namespace {

/// The first two values in the error detail of templates that differ in kind.
constexpr uint32_t kKindDetail = 0xB002;
constexpr uint32_t kTwoStageDetail = 0x40;

}  // namespace

BIRView GetReferenceTemplate(ModuleRecord& module, const InputBIR& input, TraceLine line) {
  return RunStep(module, std::source_location::current(), line, [&] {
    BIR* record = nullptr;
    RequireOk(module, Zel_GetBIRPtr(&input, &record));
    Require(module, record != nullptr && record->data != nullptr, kZelErrorArgument);
    const BIRView view = OpenBIRView(module, *record);
    Require(module, view.blockCount > 0, kZelErrorArgument);
    return view;
  });
}

ByteView OpenProbe(ModuleRecord& module, const InputBIR& input, TraceLine line) {
  const BIRView view = GetReferenceTemplate(module, input, line);
  Require(module, view.blockCount == 1, kZelErrorArgument, line);
  return view.blocks.front();
}

uint16_t KindWordOf(MatchEngine& engine, ByteView stream) {
  return engine.GetTemplateBlobKind(stream).value_or(StreamFlagWord{}).word;
}

bool IsTemplateFlagged(MatchEngine& engine, ByteView stream) {
  return IsTwoStageFlagWord(KindWordOf(engine, stream));
}

void Comparator::SetSpeed(MatchSpeed speed) {
  probe_ = {};
  Require(module_, engine_.SetMatchParamMode(static_cast<int>(speed)), kZelErrorProcessing);
}

void Comparator::Prepare(ByteView probe, uint32_t failureCode) {
  if (!probe_.empty() && probe_.data() == probe.data()) return;
  probe_ = {};
  Require(module_, engine_.PrepareMatchData(probe), failureCode);
  const auto kind = engine_.GetTemplateFormat(probe);
  Require(module_, kind, kZelErrorArgument);
  probe_ = probe;
  probeKind_ = *kind;
  twoStageProbe_ = IsTemplateFlagged(engine_, probe);
}

void Comparator::RequireSameKind(ByteView enrolled, uint32_t candidateNumber) const {
  const bool servesBothKinds =
      module_.enrolment.mode == kZelEnrolModePlain && twoStageProbe_ && probeKind_.tag == FormatTag::kHL;
  if (servesBothKinds || IsTemplateFlagged(engine_, enrolled) == twoStageProbe_) return;

  const TraceLine line = std::source_location::current();
  LLCError_SetErrorInfoExt(module_.host.companionHandle, kLlcLevelError, kLlcErrorData, kLlcCategoryModule, 0,
                           0, line.Point(), kKindDetail, kTwoStageDetail, candidateNumber, 0, 0, 0, 0, 0, 0);
  Refuse(module_, kZelErrorTemplateKind, line);
}

StageThresholds Comparator::ThresholdsFor(ByteView enrolled) const {
  const auto selected = SelectThresholdCurve(module_, engine_, enrolled, probeKind_, farLevel_, purpose_);
  if (!selected) Refuse(module_, kZelErrorProcessing);
  const StageThresholds& thresholds = selected->For(twoStageProbe_);
  // The selection lets the one-stage values of an "H2" probe be missing, but the best scores lie above 0.
  Require(module_, thresholds.threshold != 0, kZelErrorProcessing);
  return thresholds;
}

void Comparator::DisableEarlyStop() { engine_.SetMatchThreshold(std::numeric_limits<double>::max()); }

void Comparator::EnableSecondStage(double bound, double scaledBound) {
  if (module_.enrolment.mode == kZelEnrolModeCompact) {
    engine_.SetSecondThresholdScaled(scaledBound);
  } else {
    engine_.SetSecondThreshold(bound);
  }
}

void Comparator::DisableSecondStage() { engine_.SetSecondThreshold(std::numeric_limits<double>::lowest()); }

RatedScore Comparator::Score(ByteView enrolled, const StageThresholds& thresholds) {
  const auto score = engine_.VerifyTemplate(enrolled);
  if (!score) Refuse(module_, kZelErrorProcessing);
  return {.score = *score, .threshold = thresholds.threshold, .levelBase = thresholds.levelBase};
}

}  // namespace kel
