#include "module/distance_check.h"

#include <optional>

#include "base/numeric.h"
#include "engine/match_engine.h"
#include "module/capture_record.h"
#include "module/failure.h"
#include "module/records.h"

namespace kel {
namespace {

/// The engine's -1, which these calls pass on to the host.
constexpr uint32_t kEngineFailed = 0xFFFFFFFF;

/// Which of the capture values holds the sensor's own reading of the distance.
constexpr size_t kCaptureReading = 0;
constexpr size_t kLaterReading = 1;
constexpr size_t kGuidanceReading = 4;

enum class DistanceClass { kTooNear, kUsable, kTooFar, kNoHand };

DistanceWindow CurrentWindow(const ModuleRecord& module) {
  return module.Enrolling() ? module.distance.enrolWindow : module.distance.verifyWindow;
}

DistanceClass ClassifyDistance(const ModuleRecord& module, int distance) {
  const DistanceWindow window = CurrentWindow(module);
  if (distance < 1) return DistanceClass::kNoHand;
  if (distance < window.min) return DistanceClass::kTooNear;
  if (distance < window.max) return DistanceClass::kUsable;
  return distance < module.distance.farLimit ? DistanceClass::kTooFar : DistanceClass::kNoHand;
}

/// A record that is not armed asks for the hand to be withdrawn, and is re-armed once it has gone.
void Guide(ModuleRecord& module, DistanceClass found, BIRWorkRecord& work) {
  if (found == DistanceClass::kTooFar || found == DistanceClass::kNoHand) {
    Require(module, RequireEngine(module).ResetCaptureCount(), kZelErrorProcessing);
  }
  const auto retryIf = [](bool armed, uint16_t guidance) {
    return armed ? BIRStatus::Retry(guidance) : BIRStatus::Withdraw(kZelGuidanceNone);
  };
  switch (found) {
    case DistanceClass::kTooNear:
      work.status = retryIf(work.capturePending, kZelGuidanceMoveAway);
      break;
    case DistanceClass::kUsable:
      work.status = retryIf(work.capturePending, kZelGuidanceCaptureAgain);
      if (!work.capturePending && module.capture.processedImage != 0) work.image = {};
      break;
    case DistanceClass::kTooFar:
      work.status = retryIf(work.capturePending || !module.Enrolling(), kZelGuidanceMoveCloser);
      break;
    case DistanceClass::kNoHand:
      work.status = BIRStatus::Retry(kZelGuidanceMoveCloser);
      work.capturePending = true;
      break;
  }
}

/// Whether the distance is usable and the output record, if there is one, ready for a capture.
bool JudgeDistance(ModuleRecord& module, int distance, BIRWorkRecord* output) {
  const DistanceClass found = ClassifyDistance(module, distance);
  const bool usable = found == DistanceClass::kUsable;
  if (usable) {
    module.distance.lastInWindow = distance;
    module.distance.lastWindow = CurrentWindow(module);
  }
  if (output == nullptr) return usable;
  Guide(module, found, *output);
  return usable && output->capturePending;
}

/// With the narrow window the sensor's reading can turn a hand away, but only the beams can let it in.
bool JudgeWithoutSpots(ModuleRecord& module, const CaptBioDataPtrs& capture, BIRWorkRecord& output) {
  if (module.distance.narrowVerifyWindow != 1) return JudgeDistance(module, 0, &output);
  const int reading = capture.captureValues[kGuidanceReading];
  if (ClassifyDistance(module, reading) != DistanceClass::kUsable) {
    return JudgeDistance(module, reading, &output);
  }
  output.status = BIRStatus::Retry(kZelGuidanceHoldStill);
  return false;
}

bool JudgeSpots(ModuleRecord& module, ImageView spots, BIRWorkRecord& output) {
  const auto measured = RequireEngine(module).MeasureSpotDistance(spots);
  Require(module, !measured.Failed(), kEngineFailed);
  if (!measured) {
    output.status = BIRStatus::Retry(kZelGuidanceNoSpots);
    return false;
  }
  const double offset = module.distance.checkOffset;
  const double distance = *measured > offset ? *measured - offset : *measured;
  return JudgeDistance(module, Truncate(distance + 0.5), &output);
}

BIRWorkRecord& PrepareDistanceOutput(ModuleRecord& module, BIRHandle captureHandle,
                                     const CaptBioDataPtrs& capture, BIRHandle* outputHandle) {
  const BIRView output = OpenOrCreateOutput(module, outputHandle);
  if (module.Enrolling()) output.record->purpose = GetBIRFromHandle(module, captureHandle).purpose;
  output.SetHeaderValue(*capture.result);
  return *output.work;
}

}  // namespace

bool CheckHandDistance(ModuleRecord& module, const BIRHandle* captureHandle, BIRHandle* outputHandle) {
  const CaptBioDataPtrs capture = OpenCapture(module, captureHandle);
  BIRWorkRecord& output = PrepareDistanceOutput(module, *captureHandle, capture, outputHandle);
  if (!module.sensor.HasBeams()) {
    return JudgeDistance(module, capture.captureValues[kGuidanceReading], &output);
  }
  if (capture.planeSizes[kZelPlaneDistance] == 0) return JudgeWithoutSpots(module, capture, output);
  return JudgeSpots(module, RequireEnginePlane(module, capture, kZelPlaneDistance), output);
}

bool CheckHandStayed(ModuleRecord& module, const BIRHandle* captureHandle, BIRHandle* outputHandle) {
  const CaptBioDataPtrs capture = OpenCapture(module, captureHandle);
  const bool hasOutput = outputHandle != nullptr;
  BIRWorkRecord* output =
      hasOutput ? &PrepareDistanceOutput(module, *captureHandle, capture, outputHandle) : nullptr;
  if (!module.sensor.HasBeams()) {
    return JudgeDistance(module, capture.captureValues[hasOutput ? kCaptureReading : kLaterReading], output);
  }

  // The spots are compared at the capture's own size, which need not be the engine's.
  const size_t plane = hasOutput ? kZelPlaneDistance : kZelPlaneSecondDistance;
  const auto agreement = RequireEngine(module).CompareSpotDistance(RequirePlane(module, capture, plane));
  Require(module, agreement, kEngineFailed);
  const bool stayed = agreement == SpotAgreement::kSame;
  if (!stayed && hasOutput) output->status = BIRStatus::Retry(kZelGuidanceHoldStill);
  return stayed;
}

}  // namespace kel
