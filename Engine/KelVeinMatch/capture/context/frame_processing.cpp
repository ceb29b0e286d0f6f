#include "capture/context/frame_processing.h"

#include <algorithm>
#include <utility>

#include "capture/frame/edge_trim.h"
#include "capture/frame/hand_mask.h"
#include "capture/frame/hand_placement.h"
#include "capture/frame/stability.h"
#include "capture/palm/palm_region.h"
#include "geometry/correction/hand_box.h"
#include "geometry/correction/lens_correction.h"
#include "geometry/correction/posture_correction.h"
#include "geometry/correction/resample.h"
#include "imaging/ambient.h"
#include "imaging/labelling.h"
#include "imaging/resize.h"
#include "imaging/threshold.h"

namespace kel {
namespace {

constexpr SourceFile kFile{33};

bool IsProcessable(const CaptureFrame& frame, const CaptureParams& params, const CaptureContext& context) {
  return context.cells && frame.lit.GetSize() == context.frameSize &&
         (frame.ambient.Empty() || frame.ambient.GetSize() == context.frameSize) && frame.exposureLevel > 0 &&
         (!params.sensorGeometry || context.distance);
}

/// Sets the scale and the crop box that hold until the palm is found, and clears masks of another scale.
void BeginFrame(const CaptureParams& params, CaptureContext& context) {
  context.scale = IsPostureModelMode(params, context) ? 1 : ComputeCaptureScale(context.frameSize, params);
  const Size reduced = context.ReducedSize();
  context.crop = WholeFrameCropBox(reduced, context.scale, params);
  for (Image* mask : {&context.handMask, &context.dilatedHandMask}) {
    if (mask->GetSize() != reduced) *mask = Image(reduced);
  }
  context.reducedImage = {};
  context.reducedDifference = {};
}

Status ReduceFrame(const CaptureFrame& frame, const CaptureParams& params, CaptureContext& context,
                   ErrorRecord& error) {
  const int scale = context.scale;
  context.reducedImage = DecimateImage(frame.lit, scale, scale);
  if (!frame.ambient.Empty()) {
    context.reducedDifference = DecimateImage(SubtractAmbient(frame.lit, frame.ambient), scale, scale);
  } else if (params.correctionMode == CorrectionMode::kPlain) {
    auto foreground =
        BuildForegroundMap(context.reducedImage, frame.exposureLevel, context.history, params, error);
    if (!foreground || !CleanHandMask(*foreground, error)) return kFailed;
    context.handMask = std::move(*foreground);
  }
  return kOk;
}

Image MakeBinarisedImage(const CaptureParams& params, const CaptureContext& context) {
  if (!context.reducedDifference.Empty()) {
    return ThresholdImage(context.reducedDifference, params.differenceThreshold);
  }
  if (params.correctionMode == CorrectionMode::kPlain) return context.handMask;
  return context.reducedImage.Empty() ? Image(context.ReducedSize()) : context.reducedImage;
}

std::optional<HandPlacement> LocatePalm(bool guidanceOff, const CaptureParams& params,
                                        CaptureContext& context, ErrorRecord& error) {
  const PalmImages images{context.reducedImage, context.reducedDifference, context.outsideMask,
                          context.weightImage};
  auto palm = DetectPalmRegion(images, context.scale, guidanceOff, params, error);
  if (!palm) return kFailed;
  context.dilatedHandMask = std::move(palm->dilatedHandMask);
  if (palm->verdict != FrameVerdict::kAccepted) return HandPlacement{palm->verdict, {}};
  context.handMask = std::move(palm->palmMask);
  context.palmEllipse = palm->ellipse;
  return CheckHandPlacement(context.handMask, context.scale, MaskedPart::kPalm, guidanceOff, params, error);
}

bool IsHandAtRest(ImageView lit, const CaptureParams& params, const CaptureContext& context) {
  if (params.stabilityThreshold < 0) return true;
  // A frame that was accepted by its pose sets the state without being stored.
  if (context.frameState != FrameState::kPreviousStored || context.previousFrame.Empty()) return false;
  return !HandMoved(lit, context.previousFrame, context.handMask, context.scale, params.stabilityThreshold);
}

void StoreFrame(ImageView lit, const CaptureParams& params, CaptureContext& context) {
  if (params.stabilityThreshold >= 0) {
    if (context.previousFrame.Empty()) context.previousFrame = Image(lit.GetSize());
    std::ranges::copy(lit.Pixels(), context.previousFrame.Pixels().begin());
  }
  context.frameState = FrameState::kPreviousStored;
}

FrameVerdict Reject(FrameVerdict verdict, CaptureContext& context) {
  context.frameState = FrameState::kNoFrame;
  return verdict;
}

/// `palm` is the bounding box of the palm mask. Gives nothing when no box fits.
Outcome<CropBox> ChooseCropBox(Box palm, const CaptureParams& params, const CaptureContext& context,
                               ErrorRecord& error) {
  const Size region = context.crop.region;
  std::optional<CropBox> crop;
  if (params.sensorGeometry) {
    const auto bounds = GetMaskSurfaceBounds(context.handMask, *context.distance, error);
    if (!bounds) return bounds.Reason();
    crop = CropBoxFromSurface(*bounds, region, context.scale, params);
  } else {
    if (params.cameraIntrinsics) {
      palm =
          MeasureHandMask(BuildCorrectedMask(context.handMask, region, MakeCorrectionModels(params, context)))
              .box;
    }
    crop = CropBoxFromMask(palm, region, context.scale, params);
  }
  if (!crop) return kNothing;
  return *crop;
}

std::optional<WorkingImages> CorrectCropBox(ImageView lit, const CaptureParams& params,
                                            CaptureContext& context, ErrorRecord& error) {
  const CorrectionInput input = MakeCorrectionInput(lit, params, context);
  CellPositionTable& cells = *context.cells;
  if (params.sensorGeometry) return CorrectImageGeometry(input, *context.distance, cells, error);
  if (params.cameraIntrinsics) return ResampleByIntrinsics(input, *params.cameraIntrinsics, cells, error);
  return ResampleRegion(input, cells, error);
}

std::optional<FrameVerdict> ProcessByPalm(const CaptureFrame& frame, const CaptureParams& params,
                                          CaptureContext& context, ErrorRecord& error) {
  BeginFrame(params, context);
  if (!ReduceFrame(frame, params, context, error)) return kFailed;
  if (params.makeBinarisedImage) context.binarisedImage = MakeBinarisedImage(params, context);

  const auto placement = LocatePalm(frame.guidanceOff, params, context, error);
  if (!placement) return kFailed;
  if (placement->verdict != FrameVerdict::kAccepted) return Reject(placement->verdict, context);
  if (!IsHandAtRest(frame.lit, params, context)) {
    StoreFrame(frame.lit, params, context);
    return FrameVerdict::kNeedAnotherFrame;
  }

  const auto crop = ChooseCropBox(placement->box, params, context, error);
  if (crop.Failed()) return kFailed;
  if (!crop) return Reject(FrameVerdict::kHandTooSmall, context);
  context.crop = *crop;
  auto working = CorrectCropBox(frame.lit, params, context, error);
  if (!working || !FillMaskHoles(working->validMask, error)) return kFailed;
  context.working = std::move(*working);
  StoreFrame(frame.lit, params, context);
  return FrameVerdict::kAccepted;
}

std::optional<FrameVerdict> ProcessByPostureModel(ImageView lit, const CaptureParams& params,
                                                  CaptureContext& context, ErrorRecord& error) {
  BeginFrame(params, context);
  if (params.makeBinarisedImage) context.binarisedImage = MakeBinarisedImage(params, context);
  context.dilatedHandMask.Fill(0);
  context.handMask.Fill(kMaskSet);
  context.crop = PostureCropBox(context.handPose->side);

  auto working = CorrectByPostureModel(MakeCorrectionInput(lit, params, context),
                                       MakeCorrectionModels(params, context), error);
  if (!working) return kFailed;
  context.working = std::move(*working);
  const auto handArea = TrimMaskEdges(context.working.image, context.working.validMask, {}, error);
  if (!handArea) return kFailed;
  if (static_cast<size_t>(*handArea) < params.minHandSize.Area()) {
    return Reject(FrameVerdict::kNoPalm, context);
  }
  if (!FillMaskHoles(context.working.validMask, error)) return kFailed;
  context.frameState = FrameState::kPreviousStored;
  return FrameVerdict::kAccepted;
}

std::optional<FrameVerdict> ProcessByHandBox(ImageView lit, CaptureContext& context, ErrorRecord& error) {
  auto cutOut = ResampleHandBox(lit, context.scale, context.handPose->handBox, error);
  if (!cutOut) return kFailed;
  context.crop = {cutOut->region, cutOut->crop, cutOut->working.image.GetSize()};
  context.working = std::move(cutOut->working);
  context.handMask = std::move(cutOut->handMask);
  context.dilatedHandMask = std::move(cutOut->dilatedHandMask);
  return FrameVerdict::kAccepted;
}

}  // namespace

std::optional<FrameVerdict> ProcessCaptureFrame(const CaptureFrame& frame, const CaptureParams& params,
                                                CaptureContext& context, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (!IsProcessable(frame, params, context)) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  std::optional<FrameVerdict> verdict;
  if (!IsPoseMode(params, context)) {
    verdict = ProcessByPalm(frame, params, context, error);
  } else if (IsPostureModelMode(params, context)) {
    verdict = ProcessByPostureModel(frame.lit, params, context, error);
  } else {
    verdict = ProcessByHandBox(frame.lit, context, error);
  }
  if (!verdict) return Fail(kFile, ErrorCode::kStepFailed, error);
  return verdict;
}

}  // namespace kel
