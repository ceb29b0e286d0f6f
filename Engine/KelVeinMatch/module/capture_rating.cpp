/*
 * Turns a capture into the engine's input and the engine's verdict into what the host and the logs
 * see. BeginRating runs first, since the history entry it appends is the one RecordRating fills in
 * through CurrentEntry. Between the two, the caller has the engine rate the images and maps the
 * outcome with StatusOf. ShowProcessedImage then copies the engine's picture into the work record.
 */
#include "module/capture_rating.h"

#include "engine/match_engine.h"
#include "module/capture_record.h"
#include "module/failure.h"
#include "module/log_writers.h"

namespace kel {

Capture BeginRating(ModuleRecord& module, const CaptBioDataPtrs& capture, TraceLine line) {
  Capture images{.image = RequireEnginePlane(module, capture, kZelPlanePalm)};
  if (module.capture.useAmbientImage != 0) images.ambient = EnginePlane(module, capture, kZelPlaneAmbient);
  // Tests the size alone, so a distance plane with a size but a null pointer is refused on the
  // next line, not skipped. The planes are checked before the history entry is appended, so a
  // capture refused for them leaves no entry.
  const bool hasSpots = module.sensor.HasBeams() && capture.planeSizes[kZelPlaneDistance] != 0;
  const ImageView spots = hasSpots ? RequireEnginePlane(module, capture, kZelPlaneDistance) : ImageView();

  module.host.TraceLineNumber(line);
  AppendHistoryEntry(module, capture);
  if (hasSpots) {
    const auto distance = RequireEngine(module).MeasureSpotDistance(spots);
    Require(module, !distance.Failed(), kZelErrorProcessing);
    // A measurement that neither failed nor found a distance leaves the value of an earlier
    // capture in place.
    if (distance) module.distance.lastDistance = *distance;
  }
  return images;
}

int32_t VerdictNumber(const std::optional<CaptureOutcome>& outcome) {
  return outcome ? static_cast<int32_t>(outcome->verdict) : -1;
}

BIRStatus StatusOf(CaptureVerdict verdict) {
  switch (verdict) {
    case CaptureVerdict::kAccepted:
    case CaptureVerdict::kTemplateMade:
    case CaptureVerdict::kCapturesComplete:
      return {.type = kZelStatusAccepted};
    case CaptureVerdict::kNoPalm:
      return BIRStatus::Retry(kZelGuidanceBadPalm);
    case CaptureVerdict::kNeedAnotherFrame:
      return BIRStatus::Retry(kZelGuidanceHoldStill);
    case CaptureVerdict::kTooFewLines:
      return BIRStatus::Retry(kZelGuidanceTooFewVeins);
    case CaptureVerdict::kOffLeft:
      return BIRStatus::Retry(kZelGuidanceOffLeft);
    case CaptureVerdict::kOffRight:
      return BIRStatus::Retry(kZelGuidanceOffRight);
    case CaptureVerdict::kOffTop:
      return BIRStatus::Retry(kZelGuidanceOffTop);
    case CaptureVerdict::kOffBottom:
      return BIRStatus::Retry(kZelGuidanceOffBottom);
    case CaptureVerdict::kHandTooSmall:
      return BIRStatus::Retry(kZelGuidanceMoveCloser);
    case CaptureVerdict::kOffSeveralEdges:
      return BIRStatus::Retry(kZelGuidanceMoveAway);
    case CaptureVerdict::kLightRaised:
      return BIRStatus::Retry(kZelGuidanceTooDark);
    case CaptureVerdict::kLightLowered:
      return BIRStatus::Retry(kZelGuidanceTooBright);
    case CaptureVerdict::kLopsidedLight:
      return BIRStatus::Retry(kZelGuidanceUnevenLight);
    // Of the retries, this is the one whose guidance ReachedExtraction accepts, so the image
    // checks can still run.
    case CaptureVerdict::kCandidateKept:
      return BIRStatus::Retry(kZelGuidanceCaptureAgain);
  }
  return {};
}

void RecordRating(ModuleRecord& module, BIRWorkRecord& work, BIRStatus status) {
  work.status = status;
  HistoryEntry& entry = module.logs.CurrentEntry();
  entry.statusType = Clip<uint8_t>(status.type);
  entry.guidance = Clip<uint8_t>(status.guidance);
  // Any other status leaves the quality logged earlier as it was.
  if (status.Accepted()) {
    module.logs.process.quality = ClampToFloat(RequireEngine(module).GetBestCapture().quality);
  }
}

/// The record keeps a copy, because the engine's image does not outlive the next capture.
void ShowProcessedImage(ModuleRecord& module, BIRWorkRecord& work) {
  if (module.capture.processedImage == 0) return;
  // Cleared before the engine is asked, so that a missing image does not leave the view of an
  // earlier one.
  work.image = {};
  const auto image = RequireEngine(module).GetCorrectedCopy();
  if (!image) return;
  // The assignment may move the buffer, so the view takes its pointer afterwards. It stays valid
  // only while processedImage is left unchanged.
  work.processedImage.assign(image->Pixels().begin(), image->Pixels().end());
  work.image = {static_cast<uint32_t>(image->Width()), static_cast<uint32_t>(image->Height()),
                work.processedImage.data()};
}

}  // namespace kel
