#include "module/process_run.h"

#include <optional>

#include "engine/match_engine.h"
#include "module/failure.h"

namespace kel {
namespace {

constexpr double kExtractionScale = 4.0;
constexpr int kThinnedLineImage = 0;
constexpr int kNoStabilityTest = -1;
constexpr int kFullMatchMode = 0;

/// Empty for a mode that is none of the three.
std::optional<LogTag> TagOf(ProcessMode mode) {
  switch (mode) {
    case ProcessMode::kEnrol:
      return LogTag::kEnrolment;
    case ProcessMode::kVerify:
      return LogTag::kVerification;
    case ProcessMode::kIdentify:
      return LogTag::kIdentification;
    default:
      return std::nullopt;
  }
}

void StartLogs(ModuleRecord& module) {
  OperationLogs& logs = module.logs;
  logs.Reset();
  if (const auto tag = TagOf(module.processMode)) SetTag(logs.match, *tag);
  if (module.Enrolling()) {
    logs.match.enrolment.enrolMode = Clip<uint8_t>(module.enrolment.mode);
    logs.process.abortMark = 1;
  }
}

/// Only a template that is stored as it comes has its outline simplified here; the others are reduced later.
void PrepareExtraction(ModuleRecord& module, MatchEngine& engine) {
  // The intensity-ratio check needs the line image.
  const int lineImage = module.checks.enabled != 0 ? kThinnedLineImage : kNoLineImage;
  Require(module, engine.SetLineImageOption(lineImage), kZelErrorProcessing);

  const uint32_t mode = module.enrolment.mode;
  const bool storedAsItComes =
      module.Enrolling() && mode != kZelEnrolModeCompact && mode != kZelEnrolModeReduced;
  const auto pages =
      storedAsItComes ? PageKindSelector::kChainCode : PageKindSelector::kChainCodeExactOutline;
  Require(module, engine.SetExtractScale(kExtractionScale, static_cast<uint32_t>(pages)),
          kZelErrorProcessing);
}

void PrepareStages(ModuleRecord& module, MatchEngine& engine) {
  const bool identifying = module.processMode == ProcessMode::kIdentify;
  const int matchMode = identifying ? static_cast<int>(module.identification.matchMode) : kFullMatchMode;
  Require(module, engine.SetMatchParamMode(matchMode), kZelErrorProcessing);

  if (module.Enrolling()) {
    module.enrolment.usableSampleCount = 0;
    ++module.enrolment.run;
    module.enrolment.runHasRecord = false;
    const auto captures = static_cast<int>(module.enrolment.capturesPerTemplate);
    Require(module, engine.SetEnrollCounts(captures, 1), kZelErrorProcessing);
  }
  engine.ResetEngineForProcess();
  engine.SetStabilityThreshold(
      module.checks.enabled != 0 ? kNoStabilityTest : static_cast<int>(module.capture.stabilityThreshold));
}

}  // namespace

void BeginProcess(ModuleRecord& module, ProcessMode mode) {
  MatchEngine& engine = RequireEngine(module);
  module.processMode = mode;
  module.card.descriptorLength = 0;
  module.card.secondDescriptor = {};
  module.enrolment.captureSerial = 0;
  StartLogs(module);
  PrepareExtraction(module, engine);
  if (TagOf(mode)) PrepareStages(module, engine);
}

bool IsRunEnrolmentRecord(const ModuleRecord& module, const BIRWorkRecord& work) {
  return module.enrolment.runHasRecord && work.enrolmentRun == module.enrolment.run;
}

void RequireRunEnrolmentRecord(ModuleRecord& module, BIRWorkRecord& work, bool claim, TraceLine line) {
  EnrolmentState& enrolment = module.enrolment;
  if (!enrolment.runHasRecord) {
    if (!claim) return;
    enrolment.runHasRecord = true;
    work.enrolmentRun = enrolment.run;
  }
  if (work.enrolmentRun == enrolment.run) return;
  module.host.TraceToHost("L:%05d , this run enrols another record\n", line.Number());
  Refuse(module, kZelErrorArgument, line);
}

void EndProcess(ModuleRecord& module) {
  MatchEngine& engine = RequireEngine(module);
  ForgetFreedRecords(module);
  module.logs.DeliverAtEnd(module.host);
  module.host.TraceLineNumber();
  Require(module, engine.ResetCaptureSequence(), kZelErrorProcessing);
  module.capture.bitmapBuffer = ModuleVector<uint8_t>();
}

void ForgetUsableSamples(ModuleRecord& module, BIRWorkRecord& work) {
  work.selectedCount = 0;
  if (IsRunEnrolmentRecord(module, work)) module.enrolment.usableSampleCount = 0;
}

}  // namespace kel
