#include "capture/context/capture_context.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/numeric.h"
#include "imaging/resize.h"

namespace kel {
namespace {

constexpr SourceFile kFile{33};

constexpr int kMinFrameSide = 2;

/// The host's intrinsics size the corrected region. No lens stretches a frame by more than this.
constexpr double kMaxRegionStretch = 16;

bool IsUsableSide(double frame, double region) {
  return frame > 0 && region >= 0 && region / frame <= kMaxRegionStretch && std::isfinite(frame * region);
}

bool HasUsableIntrinsics(const CaptureParams& params) {
  if (params.sensorGeometry || !params.cameraIntrinsics) return true;
  const CameraIntrinsics& intrinsics = *params.cameraIntrinsics;
  return IsUsableSide(intrinsics.frameWidth, intrinsics.regionWidth) &&
         IsUsableSide(intrinsics.frameHeight, intrinsics.regionHeight);
}

template <typename T>
const T* PointerTo(const std::optional<T>& value) {
  return value ? &*value : nullptr;
}

}  // namespace

int ComputeCaptureScale(Size frame, const CaptureParams& params) {
  return Round(std::max({1.0, static_cast<double>(frame.width) / params.minHandSize.width,
                         static_cast<double>(frame.height) / params.minHandSize.height}));
}

std::optional<CaptureContext> SetupCaptureContext(Size frame, const CaptureParams& params,
                                                  ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const int shorterSide = std::min(frame.width, frame.height);
  if (shorterSide < kMinFrameSide || !HasUsableIntrinsics(params)) {
    return Fail(kFile, ErrorCode::kInvalidArgument, error);
  }
  CaptureContext context;
  context.frameSize = frame;
  // The posture model works on the full frame.
  if (params.correctionMode != CorrectionMode::kPostureModel) {
    context.scale = ComputeCaptureScale(frame, params);
  }
  if (params.blockSize <= 0 || shorterSide < std::max(params.blockSize, context.scale)) {
    return Fail(kFile, ErrorCode::kNotPossible, error);
  }
  if (params.sensorGeometry &&
      !SetDefaultPalmSurface(*params.sensorGeometry, context.distance.emplace(), error)) {
    return Fail(kFile, ErrorCode::kStepFailed, error);
  }
  context.crop = WholeFrameCropBox(context.ReducedSize(), context.scale, params);
  context.cells = MakeEnginePtr<CellPositionTable>();
  return context;
}

bool IsPoseMode(const CaptureParams& params, const CaptureContext& context) {
  return params.correctionMode != CorrectionMode::kPlain && context.handPose;
}

bool IsPostureModelMode(const CaptureParams& params, const CaptureContext& context) {
  return params.correctionMode == CorrectionMode::kPostureModel && context.handPose;
}

CorrectionInput MakeCorrectionInput(ImageView frame, const CaptureParams& params,
                                    const CaptureContext& context) {
  return {.frame = frame,
          .handMask = context.handMask,
          .scale = context.scale,
          .region = context.crop.region,
          .crop = context.crop.box,
          .output = context.crop.output,
          .fadeWidth = params.cropMargin};
}

CorrectionModels MakeCorrectionModels(const CaptureParams& params, const CaptureContext& context) {
  return {.mode = params.correctionMode,
          .pose = PointerTo(context.handPose),
          .geometry = PointerTo(params.sensorGeometry),
          .distance = PointerTo(context.distance),
          .intrinsics = PointerTo(params.cameraIntrinsics)};
}

Status AddFrameHistogram(ImageView frame, int exposureLevel, const CaptureParams& params,
                         CaptureContext& context, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (frame.Empty() || frame.GetSize() != context.frameSize) {
    return Fail(kFile, ErrorCode::kInvalidArgument, error);
  }
  Image reduced = DecimateImage(frame, context.scale, context.scale);
  if (!AddToHistory(std::move(reduced), exposureLevel, params, context.history, error)) return kFailed;
  context.frameState = FrameState::kHistoryAdded;
  return kOk;
}

void ResetFrameHistory(CaptureContext& context) {
  context.history = {};
  context.frameState = FrameState::kNoFrame;
}

Status RestrictOutsideMask(KeptPixels kept, ImageView mask, CaptureContext& context, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (mask.Empty() || mask.GetSize() != context.ReducedSize()) {
    return Fail(kFile, ErrorCode::kInvalidArgument, error);
  }
  Image& outside = context.outsideMask;
  if (outside.GetSize() != mask.GetSize()) outside = Image(mask.GetSize(), kMaskSet);
  const uint8_t inversion = kept == KeptPixels::kClear ? kMaskSet : 0;
  std::ranges::transform(
      outside.Pixels(), mask.Pixels(), outside.Pixels().begin(),
      [inversion](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a & (b ^ inversion)); });
  return kOk;
}

void DropOutsideMasks(CaptureContext& context) {
  context.outsideMask = {};
  context.weightImage = {};
}

}  // namespace kel
