/*
 * Brings a capture into the engine's image buffers, freed of shading and ambient light, and steers
 * the exposure on the way. PrepareCaptureImages checks the balance of the light, loads the image,
 * judges its exposure and deals with the ambient image last; an unfavourable verdict ends it
 * early. Loading compensates the shading with gains that are built on first use and kept. The
 * exposure state also outlives a call, so successive captures work as one control loop.
 */
#include <algorithm>

#include "capture/illumination/normalisation.h"
#include "engine/match_engine.h"

namespace kel {
namespace {

/// Adapts the exposure control to the kind of sensor: one with beams is judged by the centre of its image.
void AdaptExposureControl(bool beamSensor, ExposureParams& params, ExposureState& state) {
  // With beams only kCentralHalf is replaced, and another sampling already in the state survives.
  // Without beams the sampling is set back on every call.
  if (beamSensor) {
    params.levelOffset = 3;
    params.tries = 6;
    if (state.sampling == ExposureSampling::kCentralHalf) state.sampling = ExposureSampling::kCentreWindow;
  } else {
    params.levelOffset = 7;
    params.tries = 3;
    state.sampling = ExposureSampling::kCentralHalf;
  }
}

}  // namespace

std::optional<CaptureVerdict> MatchEngine::PrepareCaptureImages(const Capture& capture) {
  return reporter_.Run(
      Operation::kPrepareCaptureImages, [&](ErrorRecord& error) -> std::optional<CaptureVerdict> {
        // This check reads the source image and comes before loading, so lopsided light leaves
        // both buffers as they were.
        if (!captureParams_.sensorGeometry) {
          const auto balance = CheckSectorBalance(capture.image, sectorParams_, error);
          if (!balance) return kFailed;
          if (*balance == SectorBalance::kLopsided) return CaptureVerdict::kLopsidedLight;
        }

        if (!LoadImage(capture.image, image_, error)) return kFailed;
        const auto exposure = RunExposureStep(capture.illuminationLevel);
        // An empty result also compares unequal to kAccepted, so a failure leaves by this return
        // as well as a changed light level.
        if (exposure != CaptureVerdict::kAccepted) return exposure;

        if (capture.ambient.Empty()) {
          // Without this the ambient image of an earlier capture would pass for one of this
          // capture.
          secondImage_ = {};
          if (ambientNormalisation_ && captureParams_.correctionMode != CorrectionMode::kPlain) {
            NormaliseImage(image_);
          }
        } else {
          if (!LoadImage(capture.ambient, secondImage_, error)) return kFailed;
          if (ambientNormalisation_) NormaliseImagePair(image_, secondImage_);
        }
        return CaptureVerdict::kAccepted;
      });
}

Status MatchEngine::LoadImage(ImageView source, Image& buffer, ErrorRecord& error) {
  if (source.GetSize() != imageSize_) return Fail(kFacadeFile, ErrorCode::kInvalidArgument, error);
  // The buffer is reused while it is filled. Its size still fits, because SetImageSize empties
  // both buffers before it changes the size.
  if (buffer.Empty()) buffer = Image(imageSize_);
  if (shadingProfile_.bypassSwitch != kShadingBypassed) return CompensateShadingImage(source, buffer);
  std::ranges::copy(source.Pixels(), buffer.Pixels().begin());
  return kOk;
}

std::optional<CaptureVerdict> MatchEngine::RunExposureStep(int* level) {
  if (level == nullptr) return CaptureVerdict::kAccepted;
  return reporter_.Run(Operation::kRunExposureStep, [&](ErrorRecord& error) -> std::optional<CaptureVerdict> {
    AdaptExposureControl(captureParams_.sensorGeometry.has_value(), exposureParams_, exposureState_);
    const auto next = AdjustExposureLevel(image_, *level, exposureParams_, exposureState_, error);
    if (!next) return kFailed;
    // The caller's level is written only on a real change, and the verdict then names its
    // direction: a step from 10 to 12 gives kLightRaised.
    if (*next == kKeepExposureLevel || *next == *level) return CaptureVerdict::kAccepted;
    const bool raised = *next > *level;
    *level = *next;
    return raised ? CaptureVerdict::kLightRaised : CaptureVerdict::kLightLowered;
  });
}

Status MatchEngine::EnsureShadingGains() {
  return reporter_.Run(Operation::kEnsureShadingGains, [&](ErrorRecord& error) {
    // A failed build leaves the gains empty, so the next call tries again.
    if (!shadingGains_) shadingGains_ = BuildShadingGains(imageSize_, shadingProfile_, error);
    return Status(shadingGains_.has_value());
  });
}

Status MatchEngine::CompensateShadingImage(ImageView in, MutableImageView out) {
  // The gains must exist before they are dereferenced below. A failure to build them has been
  // reported by then, while one of the compensation itself is not.
  if (!EnsureShadingGains()) return kFailed;
  return reporter_.RunUnreported(
      [&](ErrorRecord& error) { return CompensateShading(in, out, *shadingGains_, error); });
}

Status MatchEngine::ImposeShadingImage(ImageView in, MutableImageView out) {
  if (!EnsureShadingGains()) return kFailed;
  return reporter_.RunUnreported(
      [&](ErrorRecord& error) { return ImposeShading(in, out, *shadingGains_, error); });
}

void MatchEngine::FreeImageBuffer() {
  image_ = {};
  // The flag goes with the image, or HasHostImage would still announce one that is gone.
  hostFlags_ &= ~kZelHostImage;
}

}  // namespace kel
