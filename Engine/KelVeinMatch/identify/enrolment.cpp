#include "identify/enrolment.h"

#include <optional>

#include "engine/match_engine.h"
#include "identify/enrolment_record.h"
#include "identify/sample_selection.h"
#include "module/capture_rating.h"
#include "module/capture_record.h"
#include "module/failure.h"
#include "module/image_checks.h"
#include "module/log_writers.h"
#include "module/process_run.h"
#include "module/record_commands.h"

namespace kel {
namespace {

constexpr TraceLine kRatingBeginsLine = 4562;
constexpr TraceLine kVerdictLine = 4622;
constexpr TraceLine kBestCaptureLine = 33392;

/// The values of `CheckState::chainMode` with which enrolment runs the whole chain.
constexpr uint32_t kChainOnFirstTemplate = 1;
constexpr uint32_t kChainOnFirstTemplateToo = 3;
constexpr uint32_t kChainOnEveryTemplate = 4;

BIRStatus EnrolmentStatus(const std::optional<CaptureOutcome>& outcome) {
  BIRStatus status = outcome ? StatusOf(outcome->verdict) : BIRStatus{};
  if (status.Accepted()) status.guidance = kZelGuidanceTemplateMade;
  return status;
}

/// After these the frames before no longer show the same scene in the same light.
bool InvalidatesFrameHistory(CaptureVerdict verdict) {
  return verdict == CaptureVerdict::kNoPalm || verdict == CaptureVerdict::kLightRaised ||
         verdict == CaptureVerdict::kLightLowered;
}

std::optional<CaptureOutcome> RunEngine(ModuleRecord& module, MatchEngine& engine,
                                        const CaptBioDataPtrs& capture) {
  const Capture images = BeginRating(module, capture, kRatingBeginsLine);
  const EnrolmentState& enrolment = module.enrolment;
  if (enrolment.sampleSlots != 0) {
    engine.SetCaptureSlots(static_cast<int32_t>(module.capture.lastCaptureValue), enrolment.quantityReference,
                           enrolment.quantityTolerances);
  }
  const auto outcome = engine.ProcessEnrollCapture(images);
  if (outcome && outcome->state) module.capture.featureSource = static_cast<uint32_t>(*outcome->state);

  const int32_t verdict = VerdictNumber(outcome);
  AddCaptureStats(module, verdict);
  module.host.TraceToHost("L:%05d , %d\n", kVerdictLine.Number(), verdict);
  module.host.SendEvent(kZelEventEnrolCaptureRated, verdict);
  return outcome;
}

void RecordBestCapture(ModuleRecord& module, int index) {
  module.host.TraceToHost("L:%05d:%d\n", kBestCaptureLine.Number(), index);
  module.logs.CurrentEntry().bestCapture = static_cast<uint8_t>(index);
  module.enrolment.bestCaptures[0] = static_cast<uint32_t>(index);
}

void EvaluateEnrollCapture(ModuleRecord& module, const CaptBioDataPtrs& capture, BIRWorkRecord& work) {
  if (!work.capturePending) {
    if (module.capture.processedImage != 0) work.image = {};
    work.status = BIRStatus::Withdraw(kZelGuidanceNone);
    return;
  }
  if (!HasPlane(capture, kZelPlanePalm)) {
    work.status = BIRStatus::Retry(kZelGuidanceHoldStill);
    return;
  }

  MatchEngine& engine = RequireEngine(module);
  const auto outcome = RunEngine(module, engine, capture);
  RecordRating(module, work, EnrolmentStatus(outcome));
  if (work.status.Accepted()) RecordBestCapture(module, engine.GetBestCapture().index);
  if (InvalidatesFrameHistory(RequireValue(module, outcome).verdict)) {
    Require(module, engine.ResetCaptureSequence(), kZelErrorProcessing);
  }
  ShowProcessedImage(module, work);
}

/// Throws the template in progress away; the hand has to be presented anew.
void WithdrawCapture(ModuleRecord& module, BIRWorkRecord& work) {
  work.status = BIRStatus::Withdraw(kZelGuidanceBadPalm);
  work.capturePending = false;
  Require(module, RequireEngine(module).ResetCaptureSequence(), kZelErrorProcessing);
  RequireOk(module, RestartEnrolTemplate(module));
}

CheckLevel ChooseCheckLevel(const CheckState& checks, bool firstTemplate) {
  const bool onFirst =
      checks.chainMode == kChainOnFirstTemplate || checks.chainMode == kChainOnFirstTemplateToo;
  const bool wholeChain = (onFirst && firstTemplate) || checks.chainMode == kChainOnEveryTemplate;
  return wholeChain ? checks.ChainLevel() : CheckLevel::kRatioOnly;
}

/// False when they flag the capture. While every check is to run, its rejection waits for the last of them.
bool PassesImageChecks(ModuleRecord& module, const CaptBioDataPtrs& capture, const BIRView& record) {
  CheckState& checks = module.checks;
  if (!checks.RunByLibrary()) return true;
  checks.level = ChooseCheckLevel(checks, record.blockCount == 0);
  try {
    CheckCapturedImage(module, capture);
  } catch (...) {
    // Left in the engine, the unchecked capture would be enrolled on the strength of the next one's checks.
    RequireEngine(module).DiscardEnrollResults();
    throw;
  }
  record.SetHeaderValue(*capture.result);
  if (*capture.result == 0) return true;
  if (checks.level != CheckLevel::kEveryCheck) WithdrawCapture(module, *record.work);
  return false;
}

/// The template that the engine has made; none when the checks have flagged it.
std::optional<ByteView> BuildEnrollTemplate(ModuleRecord& module, const CaptBioDataPtrs& capture,
                                            const BIRView& record) {
  record.work->capturePending = false;
  const ByteView sample =
      RequireValue(module, RequireEngine(module).GetTemplateRecords()).front().templateBytes;
  if (module.checks.LibraryCountsSegments() && !PassesSegmentCheck(module, sample, capture, record)) {
    return std::nullopt;
  }
  return sample;
}

void AdmitOrWithdraw(ModuleRecord& module, BIRView& record, std::optional<ByteView> sample) {
  if (sample) {
    AdmitSample(module, record, *sample);
  } else {
    WithdrawCapture(module, *record.work);
  }
}

void CompleteCapture(ModuleRecord& module, const BIR& captureRecord, const CaptBioDataPtrs& capture,
                     BIRView& record) {
  BIRWorkRecord& work = *record.work;
  if (!ReachedExtraction(work.status)) return;
  const bool passed = PassesImageChecks(module, capture, record);
  if (passed && module.enrolment.keepRawCaptures) AppendCaptureBlocks(module, captureRecord, work, 0);
  if (work.status.Accepted()) AdmitOrWithdraw(module, record, BuildEnrollTemplate(module, capture, record));
}

}  // namespace

void CreateTemplate(ModuleRecord& module, const InputBIR* captureInput, const InputBIR* enrolmentInput,
                    BIRHandle* output) {
  RequireEngine(module);
  SetTag(module.logs.process, LogTag::kProcess);
  const BIR& captureRecord = GetBIRAndData(module, captureInput);
  const CaptBioDataPtrs capture = OpenCapture(module, captureRecord);
  RequireCaptureSize(module, capture);
  auto [created, record] = OpenEnrolmentRecord(module, enrolmentInput);
  // Completing the capture adds its sample to the record.
  if (module.enrolment.hostCompletesCapture == 0) RequireResizable(module, *record.record);
  // A new record that the host will not receive is never the run's, and the call only rates the capture.
  const bool hostsRecord = !created || output != nullptr;
  RequireRunEnrolmentRecord(module, *record.work, hostsRecord);
  AdoptCapture(record, capture);

  EvaluateEnrollCapture(module, capture, *record.work);
  if (!hostsRecord) {
    // What the engine made of the capture would otherwise become a sample of the next record. The frame
    // stays in its history, as after any rating: forgetting it would answer every such call with "hold
    // still".
    RequireEngine(module).DiscardEnrollResults();
    return;
  }
  if (module.enrolment.hostCompletesCapture == 0) CompleteCapture(module, captureRecord, capture, record);
  // The host's copy of a record's `BIR` has no handle of its own, but its work record knows the record's.
  if (output != nullptr) *output = created ? Zel_GetHandleFromBIR(created.release()) : record.work->owner;
}

void CreateTemplateFromProcessed(ModuleRecord& module, const InputBIR* captureInput,
                                 const InputBIR* enrolmentInput) {
  const EnrolmentState& enrolment = module.enrolment;
  if (enrolment.hostCompletesCapture == 0) return;
  MatchEngine& engine = RequireEngine(module);
  const CaptBioDataPtrs capture = OpenCapture(module, GetBIRAndData(module, captureInput));
  auto [created, record] = OpenEnrolmentRecord(module, enrolmentInput);
  RequireResizable(module, *record.record);
  // A record that is made here is never the host's.
  RequireRunEnrolmentRecord(module, *record.work, !created);
  // A template that was taken twice would agree with itself.
  if (!record.work->capturePending) return;
  AdoptCapture(record, capture);
  if (!record.work->status.Accepted()) return;

  const auto sample = BuildEnrollTemplate(module, capture, record);
  if (enrolment.sampleSlots != 0) {
    engine.SetSlotEntry(static_cast<int>(enrolment.captureSerial),
                        static_cast<int>(enrolment.templatesPerEnrolment));
  }
  AdmitOrWithdraw(module, record, sample);
}

void RejectEnrollCapture(ModuleRecord& module, const InputBIR* captureInput, const InputBIR* enrolmentInput) {
  if (module.enrolment.hostCompletesCapture == 0) return;
  RequireEngine(module);
  const CaptBioDataPtrs capture = OpenCapture(module, GetBIRAndData(module, captureInput));
  const auto [created, record] = OpenEnrolmentRecord(module, enrolmentInput);
  RequireRunEnrolmentRecord(module, *record.work, !created);
  AdoptCapture(record, capture);
  WithdrawCapture(module, *record.work);
}

}  // namespace kel
