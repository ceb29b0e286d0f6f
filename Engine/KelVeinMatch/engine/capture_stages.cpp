/*
 * Takes a capture from its images to a verification template, and manages the state that this
 * needs. `ProcessCapture` runs the illumination stage, then hand pose and extraction, and stores
 * the template as the reference. A capture context is built when first needed and kept until a
 * setting discards it. A host may supply image and pose itself through `SetHostCaptureData`; its
 * flags then steer the stages, and the image is used up by one capture.
 */
#include <utility>

#include "capture/veins/extraction_driver.h"
#include "engine/match_engine.h"

namespace kel {
namespace {

/// The frame that a host's hand box must lie in.
constexpr Size kHandBoxFrame{640, 480};

// Once the corners are known to be in order, testing two of them covers the whole box. A box of
// zero width or height passes.
bool IsInsideFrame(const HandBox& box) {
  return box.left <= box.right && box.top <= box.bottom && kHandBoxFrame.Contains(box.left, box.top) &&
         kHandBoxFrame.Contains(box.right, box.bottom);
}

}  // namespace

// The old reference is dropped first, so after a failure or a rejected capture there is none. A
// rejection is a normal result that carries its verdict; an empty result means that a stage
// failed.
std::optional<CaptureOutcome> MatchEngine::ProcessCapture(const Capture& capture) {
  DiscardReferenceTemplate();
  return reporter_.Run(Operation::kProcessCapture,
                       [&](ErrorRecord& /*error*/) -> std::optional<CaptureOutcome> {
                         const auto light = RunIlluminationStage(Operation::kProcessCapture, capture);
                         if (!light) return kFailed;
                         if (*light != CaptureVerdict::kAccepted) return CaptureOutcome{*light};

                         const auto rated = RunExtractionStages(capture, Purpose::kVerification);
                         if (!rated) return kFailed;
                         if (rated->verdict != CaptureVerdict::kAccepted) {
                           return CaptureOutcome{rated->verdict};
                         }

                         // The stream is stamped before it becomes the reference, so a failure
                         // here leaves no unstamped reference behind.
                         if (!SetCaptureInfo(extractResult_.templateBytes, CaptureInfoField::kAll)) {
                           return kFailed;
                         }
                         bestCapture_ = {.quality = extractResult_.quality};
                         // The exchange leaves `templateBytes` empty for certain, which a plain
                         // move need not do.
                         reference_.stream = std::exchange(extractResult_.templateBytes, {});
                         return CaptureOutcome{CaptureVerdict::kAccepted, CaptureState::kReference};
                       });
}

// With a host image, the lit image is already in place and just the ambient one is taken over; it
// may be empty, but otherwise must match the engine's size. Without one, `PrepareCaptureImages`
// does the whole work.
std::optional<CaptureVerdict> MatchEngine::RunIlluminationStage(Operation operation, const Capture& capture) {
  if (!HasHostImage()) return PrepareCaptureImages(capture);
  const auto verdict = reporter_.Run(operation, [&](ErrorRecord& error) -> std::optional<CaptureVerdict> {
    if (!capture.ambient.Empty() && capture.ambient.GetSize() != imageSize_) {
      return Fail(kFacadeFile, ErrorCode::kInvalidArgument, error);
    }
    secondImage_ = Image(capture.ambient);
    return CaptureVerdict::kAccepted;
  });
  // The extraction stage, which normally uses up the image, will not run after this failure.
  if (!verdict) ConsumeImage();
  return verdict;
}

/// The hand pose and the extraction, on the engine's images. Failures are left to the caller to report.
std::optional<MatchEngine::StageVerdict> MatchEngine::RunExtractionStages(const Capture& capture,
                                                                          Purpose purpose,
                                                                          bool skipExtraction) {
  const auto verdict = reporter_.RunUnreported([&](ErrorRecord& error) -> std::optional<StageVerdict> {
    if (!EnsureCaptureContext()) return kFailed;
    // Plain correction needs no hand pose, so the stage is skipped and cannot reject the capture.
    if (captureParams_.correctionMode != CorrectionMode::kPlain) {
      const auto posture = RunHandPoseStage(purpose, error);
      if (!posture) return kFailed;
      // `byPosture` lets the caller tell this rejection from one by the extraction.
      if (*posture != CaptureVerdict::kAccepted) return StageVerdict{.verdict = *posture, .byPosture = true};
    }

    extractParams_.verification = purpose == Purpose::kVerification;
    const ExtractRequest request{.lit = image_,
                                 .ambient = secondImage_,
                                 .exposureLevel = capture.exposureLevel,
                                 .guidanceOff = capture.guidanceOff,
                                 .skipExtraction = skipExtraction,
                                 .formatVersion = matchingMode_,
                                 .formatFlag = formatFlag_,
                                 .rawLit = capture.image,
                                 .rawAmbient = capture.ambient};
    const auto frame =
        ExtractVeinPattern(request, captureParams_, *context_, extractParams_, extractResult_, error);
    if (!frame) return kFailed;
    return StageVerdict{ToCaptureVerdict(*frame)};
  });
  // Placed outside the run so that it also follows the early returns, and after it because the
  // request refers to `image_`.
  ConsumeImage();
  return verdict;
}

/// An image serves one capture, however that ends: the next one must not be rated by this palm.
void MatchEngine::ConsumeImage() {
  // Clears the pixels but keeps the buffer. The flags for a host pose stay set.
  image_.Fill(0);
  hostFlags_ &= ~kZelHostImage;
}

// The view refers to the stored stream and ends with the next `ProcessCapture`, which discards
// that stream.
std::optional<ByteView> MatchEngine::GetCaptureTemplate() {
  if (reference_.stream.empty()) return Refuse(Operation::kGetCaptureTemplate, ErrorCode::kNotPossible);
  return reference_.stream;
}

// Does nothing when a context exists. A new one takes the parameters as they are now, which is why
// setters that change these discard the old one.
Status MatchEngine::EnsureCaptureContext() {
  return reporter_.Run(Operation::kEnsureCaptureContext, [&](ErrorRecord& error) {
    if (!context_) context_ = SetupCaptureContext(imageSize_, captureParams_, error);
    return Status(context_.has_value());
  });
}

void MatchEngine::DiscardCaptureContext() {
  // Without a context the host flags are kept as well.
  if (!context_) return;
  context_.reset();
  hostFlags_ = 0;
}

void MatchEngine::DiscardCaptureRecords() {
  DiscardCaptureContext();
  DiscardExtractResult();
}

// Forgets the frame history and the capture count. `ResetCaptureCount` below marks just the
// current frame as missing and leaves the history alone.
Status MatchEngine::ResetCaptureSequence() {
  return reporter_.Run(Operation::kResetCaptureSequence, [&](ErrorRecord& /*error*/) -> Status {
    if (!EnsureCaptureContext()) return kFailed;
    ResetFrameHistory(*context_);
    enrolment_.ResetCaptureCount();
    return kOk;
  });
}

Status MatchEngine::ResetCaptureCount() {
  return reporter_.Run(Operation::kResetCaptureCount, [&](ErrorRecord& /*error*/) -> Status {
    if (!EnsureCaptureContext()) return kFailed;
    context_->frameState = FrameState::kNoFrame;
    enrolment_.ResetCaptureCount();
    return kOk;
  });
}

Status MatchEngine::AddFrameToHistory(ImageView image, int exposureLevel) {
  return reporter_.Run(Operation::kAddFrameToHistory, [&](ErrorRecord& error) -> Status {
    if (!EnsureCaptureContext()) return kFailed;
    if (!AddFrameHistogram(image, exposureLevel, captureParams_, *context_, error)) return kFailed;
    // The count starts over only once the frame has been added; a failed call leaves it as it was.
    enrolment_.ResetCaptureCount();
    return kOk;
  });
}

// Works in two steps: everything is judged and copied first, then the engine is changed, so a
// refused block leaves the earlier data and mode intact. The box rule depends on the new mode if
// one is given, otherwise on the current one.
Status MatchEngine::SetHostCaptureData(const HostCaptureData& data, std::optional<uint32_t> correctionMode) {
  const std::optional<CorrectionMode> given =
      correctionMode ? ToCorrectionMode(*correctionMode) : captureParams_.correctionMode;
  if (!given) return Refuse(Operation::kSetCorrectionMode);
  const CorrectionMode mode = *given;
  return reporter_.Run(Operation::kSetHostCaptureData, [&](ErrorRecord& error) -> Status {
    // In plain mode the box flag is disregarded, so neither the box nor its image is looked at.
    const bool withBox = (data.flags & kZelHostPoseWithBox) != 0 && mode != CorrectionMode::kPlain;
    const bool withPose = withBox || (data.flags & kZelHostPose) != 0;
    if (withPose && data.pose == nullptr) return Fail(kFacadeFile, ErrorCode::kInvalidArgument, error);
    if (withBox && !IsInsideFrame(data.pose->handBox)) {
      return Fail(kFacadeFile, ErrorCode::kNotPossible, error);
    }
    const uint8_t* pixels = withBox ? data.boxImage : data.image;
    // An image flag without pixels is not an error; the block is taken without an image and the
    // flag is removed below.
    const bool withImage = (data.flags & kZelHostImage) != 0 && pixels != nullptr;
    // The copy is the one step that can still fail, so it comes before anything changes.
    std::optional<Image> copy;
    if (withImage) copy.emplace(ImageView(pixels, imageSize_));

    // The block is accepted: only now may the mode it was judged by replace the old one.
    if (correctionMode) ApplyCorrectionMode(mode);
    if (copy) image_ = std::move(*copy);
    if (withPose) {
      handPose_ = *data.pose;
      handPoseEstimated_ = false;
    }
    // Has to follow the change of mode, which may set the flags to 0 when it discards the context.
    hostFlags_ = withImage ? data.flags : data.flags & ~kZelHostImage;
    return kOk;
  });
}

// The pointers refer to the engine's own copies. `image` holds the pixels that were taken over,
// even if they came in as the box image, and is null once a capture has used them up.
std::optional<HostCaptureData> MatchEngine::GetHostCaptureData() const {
  if (hostFlags_ == 0) return std::nullopt;
  return HostCaptureData{.flags = hostFlags_,
                         .pose = (hostFlags_ & kZelHostPose) != 0 ? &handPose_ : nullptr,
                         .image = HasHostImage() ? image_.Pixels().data() : nullptr};
}

}  // namespace kel
