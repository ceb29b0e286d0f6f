#include "module/probe_processing.h"

#include "engine/match_engine.h"
#include "module/capture_rating.h"
#include "module/capture_record.h"
#include "module/failure.h"
#include "module/image_checks.h"
#include "module/log_writers.h"
#include "module/process_run.h"
#include "module/records.h"

namespace kel {
namespace {

/// Below this first capture value the hand is near enough, whatever the image shows.
constexpr uint16_t kMoveCloserDistance = 50;

constexpr uint32_t kProbeIndexOn = 2;
constexpr int kProbeIndexType = 3;

BIRStatus ProbeStatus(CaptureVerdict verdict, const CaptBioDataPtrs& capture) {
  if (verdict == CaptureVerdict::kHandTooSmall && capture.captureValues[0] < kMoveCloserDistance) {
    return BIRStatus::Retry(kZelGuidanceNone);
  }
  return StatusOf(verdict);
}

void RateCapture(ModuleRecord& module, MatchEngine& engine, const CaptBioDataPtrs& capture,
                 BIRWorkRecord& work) {
  if (!HasPlane(capture, kZelPlanePalm)) {
    work.status = BIRStatus::Retry(kZelGuidanceHoldStill);
    return;
  }
  const auto outcome = engine.ProcessCapture(BeginRating(module, capture));
  AddCaptureStats(module, VerdictNumber(outcome));
  module.host.SendEvent(kZelEventCaptureRated, VerdictNumber(outcome));
  const CaptureVerdict verdict = RequireValue(module, outcome).verdict;

  const uint32_t pause = module.capture.retryPause;
  if (verdict == CaptureVerdict::kNeedAnotherFrame && static_cast<int32_t>(pause) > 0) LLC_MilliSleep(pause);
  RecordRating(module, work, ProbeStatus(verdict, capture));
  ShowProcessedImage(module, work);
}

void RejectAsFlagged(BIRStatus& status) {
  status.type = kZelStatusRejected;
  status.guidance = kZelGuidanceCaptureAgain;
}

void RunImageChecks(ModuleRecord& module, const CaptBioDataPtrs& capture, const BIRView& output) {
  module.checks.level = CheckLevel::kRatioOnly;
  CheckCapturedImage(module, capture);
  output.SetHeaderValue(*capture.result);
  if (*capture.result != 0) RejectAsFlagged(output.work->status);
}

/// With an index, the engine's reference is replaced too, so that it stays the template that the host holds.
ByteView FetchTemplate(ModuleRecord& module, MatchEngine& engine) {
  const ByteView plain = RequireValue(module, engine.GetCaptureTemplate());
  if (module.capture.probeIndexMode != kProbeIndexOn || module.capture.verifyLineMapMode == 0) return plain;
  const Bytes indexed = RequireValue(module, engine.AppendIndexBlock(plain, kProbeIndexType));
  Require(module, engine.PrepareMatchData(indexed), kZelErrorProcessing);
  return RequireValue(module, engine.GetCaptureTemplate());
}

void TakeTemplate(ModuleRecord& module, MatchEngine& engine, const CaptBioDataPtrs& capture,
                  BIRView& output) {
  const ByteView stream = FetchTemplate(module, engine);
  if (!module.checks.LibraryCountsSegments()) {
    module.capture.lastFeatureCount = RequireValue(module, engine.GetRecordFeatureCount(stream));
  } else if (!PassesSegmentCheck(module, stream, capture, output)) {
    RejectAsFlagged(output.work->status);
    return;
  }
  module.capture.featureSource = kZelFeatureSourceCapture;
  ReplaceBlocks(module, output, std::span(&stream, 1));
}

}  // namespace

void ProcessProbe(ModuleRecord& module, const InputBIR* input, BIRHandle* outputHandle) {
  MatchEngine& engine = RequireEngine(module);
  SetTag(module.logs.process, LogTag::kProcess);
  module.logs.process.abortMark = 1;

  const BIR& captureRecord = GetBIRAndData(module, input);
  const CaptBioDataPtrs capture = OpenCapture(module, captureRecord);
  RequireCaptureSize(module, capture);
  BIRView output = PrepareProcessOutput(module, captureRecord, capture, outputHandle);
  // Whatever becomes of this capture, the previous person's template must not stand in for it.
  if (output.blockCount != 0) {
    ReplaceBlocks(module, output, {});
    ForgetUsableSamples(module, *output.work);
  }

  RateCapture(module, engine, capture, *output.work);
  const BIRStatus& status = output.work->status;
  if (module.checks.RunByLibrary() && ReachedExtraction(status)) RunImageChecks(module, capture, output);
  if (status.Accepted()) TakeTemplate(module, engine, capture, output);
}

}  // namespace kel
