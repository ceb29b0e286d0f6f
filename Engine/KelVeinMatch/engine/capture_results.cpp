/*
 * Gives the host access to what the last capture left behind, and runs some image checks on
 * request. The image getters go through `HandOut`, which turns an empty image into a refusal. They
 * read the capture context or the extraction result and never build them, whereas `SetCropBox` and
 * `MakeCorrectedCopy` create a missing context. The views refer to images that the engine keeps,
 * so they must not be used after a later call has replaced or discarded these.
 */
#include "engine/match_engine.h"

namespace kel {

// `where` carries the location on to `Refuse`, so that a refusal can be reported with it and not
// with this helper's own line.
std::optional<ImageView> MatchEngine::HandOut(Operation operation, ImageView image,
                                              std::source_location where) {
  if (image.Empty()) return Refuse(operation, ErrorCode::kNotPossible, where);
  return image;
}

std::optional<ImageView> MatchEngine::GetBinarisedImage() {
  return HandOut(Operation::kGetBinarisedImage, context_ ? context_->binarisedImage : ImageView());
}

// Without a chosen copy kind the hand mask takes the place of the copy. A context is required in
// both cases, although the copy itself lies in the extraction result.
std::optional<ImageView> MatchEngine::GetCorrectedCopy() {
  if (!context_) return Refuse(Operation::kGetCorrectedCopy, ErrorCode::kNotPossible);
  const bool copyChosen = extractParams_.correctedCopyKind != kNoCorrectedCopy;
  return HandOut(Operation::kGetCorrectedCopy,
                 copyChosen ? extractResult_.correctedCopy : context_->handMask);
}

std::optional<ImageView> MatchEngine::GetLineImage() {
  const bool wanted = extractParams_.lineImageOption != kNoLineImage;
  return HandOut(Operation::kGetLineImage, wanted ? extractResult_.lineImage : ImageView());
}

std::optional<ImageView> MatchEngine::GetWorkingImage(WorkingImageKind which) {
  if (!context_) return Refuse(Operation::kGetWorkingImage, ErrorCode::kNotPossible);
  switch (which) {
    case WorkingImageKind::kImage:
      return HandOut(Operation::kGetWorkingImage, context_->working.image);
    case WorkingImageKind::kValidMask:
      return HandOut(Operation::kGetWorkingImage, context_->working.validMask);
    case WorkingImageKind::kEdgeMask:
      return HandOut(Operation::kGetWorkingImage, context_->working.edgeMask);
  }
  // Reached when `which` holds a value outside the enumeration, as a cast from a host's number can
  // give.
  return Refuse(Operation::kGetWorkingImage);
}

std::optional<ImageView> MatchEngine::GetHandMask() {
  return HandOut(Operation::kGetHandMask, context_ ? context_->handMask : ImageView());
}

std::optional<ImageView> MatchEngine::GetMaskImage() {
  return HandOut(Operation::kGetMaskImage, context_ ? context_->dilatedHandMask : ImageView());
}

// The context keeps the box divided by `scale`, the host sees it in full pixels. `output` is
// passed through unscaled.
std::optional<FrameCrop> MatchEngine::GetCropBox() {
  if (!context_) return Refuse(Operation::kGetCropBox, ErrorCode::kNotPossible);
  const Box& box = context_->crop.box;
  const int scale = context_->scale;
  return FrameCrop{.box = {box.x * scale, box.y * scale, box.width * scale, box.height * scale},
                   .output = context_->crop.output};
}

Status MatchEngine::SetCropBox(const FrameCrop& crop) {
  return reporter_.Run(Operation::kSetCropBox, [&](ErrorRecord& /*error*/) -> Status {
    if (!EnsureCaptureContext()) return kFailed;
    const int scale = context_->scale;
    // Whole-number division: at scale 2 an x of 81 is kept as 40 and read back as 80. Only
    // multiples of the scale survive the round trip. The box lasts as long as the context, so a
    // setter that discards the context discards the box too.
    context_->crop.box = {crop.box.x / scale, crop.box.y / scale, crop.box.width / scale,
                          crop.box.height / scale};
    context_->crop.output = crop.output;
    return kOk;
  });
}

BlobCheckResult MatchEngine::GetBlobCheckResult() const {
  const bool enabled = extractParams_.blobCheckSwitch;
  const double ratio = extractResult_.blobRatio;
  // A negative ratio means that there is no measurement, so state and ratio keep their defaults.
  // From there on 0 is clean and anything above it counts as blobs found.
  if (!enabled || ratio < 0) return {.enabled = enabled};
  return {.enabled = true, .state = ratio > 0 ? BlobState::kBlobsFound : BlobState::kClean, .ratio = ratio};
}

// Also hands out the mask of a clean result. Unlike the other getters it answers with an empty
// view and reports no refusal.
ImageView MatchEngine::GetBlobCheckMask() const {
  return GetBlobCheckResult().state == BlobState::kNotChecked ? ImageView() : extractResult_.blobMask;
}

// The source must have the engine's image size, which is checked before a context is built. The
// result is an image of its own, which later captures do not touch.
std::optional<Image> MatchEngine::MakeCorrectedCopy(ImageView source, CopyKind kind) {
  if (source.GetSize() != imageSize_) return Refuse(Operation::kMakeCorrectedCopy);
  return reporter_.Run(Operation::kMakeCorrectedCopy, [&](ErrorRecord& error) -> std::optional<Image> {
    if (!EnsureCaptureContext()) return kFailed;
    Image copy;
    if (!MakeCorrectedImage(MakeCorrectionInput(source, captureParams_, *context_), kind,
                            MakeCorrectionModels(captureParams_, *context_), copy, error)) {
      return kFailed;
    }
    return copy;
  });
}

std::optional<MaskRegionScore> MatchEngine::MeasureMaskRegion() {
  if (!context_ || context_->working.image.Empty()) {
    return Refuse(Operation::kMeasureMaskRegion, ErrorCode::kNotPossible);
  }
  return reporter_.Run(
      Operation::kMeasureMaskRegion, [&](ErrorRecord& error) -> std::optional<MaskRegionScore> {
        const auto score = CalcMaskRegionScore(context_->working.validMask, context_->working.image,
                                               maskCheckParams_, error);
        if (!score) return kFailed;
        // A score equal to the threshold is already flagged.
        return MaskRegionScore{.score = *score, .flagged = *score >= maskCheckParams_.scoreThreshold};
      });
}

std::optional<LabelledRegions> MatchEngine::LabelComponents(ImageView image, LevelTest test) {
  return reporter_.Run(Operation::kLabelComponents,
                       [&](ErrorRecord& error) { return LabelConnectedRegions(image, test, error); });
}

// Works on its arguments alone; a failure shows only as an empty result, since the run is
// unreported.
std::optional<double> MatchEngine::ScoreImagePair(ImageView a, ImageView b, const AreaRatioParams& params) {
  return reporter_.RunUnreported([&](ErrorRecord& error) { return CalcAreaRatioScore(a, b, params, error); });
}

}  // namespace kel
