#include "capture/veins/extraction_driver.h"

#include "base/outcome.h"
#include "capture/context/frame_processing.h"
#include "capture/veins/vein_extraction.h"
#include "geometry/correction/corrected_copy.h"

namespace kel {
namespace {

constexpr SourceFile kFile{55};

/// Strong room light can leave too little of the hand in the difference image. The lit image alone then gets
/// a try, from the state that the first one found: its verdict has restarted the stability test, which would
/// otherwise ask for another frame for ever.
std::optional<FrameVerdict> ProcessFrame(const ExtractRequest& request, const CaptureParams& params,
                                         CaptureContext& context, ErrorRecord& error) {
  CaptureFrame frame{request.lit, request.ambient, request.exposureLevel, request.guidanceOff};
  const FrameState stateBefore = context.frameState;
  const auto verdict = ProcessCaptureFrame(frame, params, context, error);
  const bool handMissing = verdict == FrameVerdict::kNoPalm || verdict == FrameVerdict::kHandTooSmall;
  if (!handMissing || frame.ambient.Empty() || IsPoseMode(params, context)) return verdict;

  context.frameState = stateBefore;
  frame.ambient = {};
  return ProcessCaptureFrame(frame, params, context, error);
}

/// `Attempt::kRetry` runs no check, so it cannot ask for a further one.
enum class Attempt { kFirst, kRetry };

/// Gives nothing when a check asks for a retry.
Outcome<FrameVerdict> RunExtractionStep(const ExtractRequest& request, Attempt attempt,
                                        const CaptureParams& captureParams, CaptureContext& context,
                                        ExtractParams& params, ExtractResult& result, ErrorRecord& error) {
  const auto verdict = ProcessFrame(request, captureParams, context, error);
  if (!verdict) return kFailed;
  if (params.correctedCopyKind >= 0 &&
      !MakeCorrectedImage(MakeCorrectionInput(request.lit, captureParams, context),
                          static_cast<CopyKind>(params.correctedCopyKind),
                          MakeCorrectionModels(captureParams, context), result.correctedCopy, error)) {
    return kFailed;
  }
  if (*verdict != FrameVerdict::kAccepted || request.skipExtraction) return *verdict;

  params.qualitySwitch = true;
  const bool mayCheck = attempt == Attempt::kFirst && !IsPoseMode(captureParams, context);
  const ExtractOptions options{.format = {request.formatVersion, request.formatFlag != 0},
                               .postureCorrected = IsPostureModelMode(captureParams, context),
                               .blobCheck = mayCheck && params.blobCheckSwitch,
                               .regionCheck = mayCheck && params.regionCheckSwitch,
                               .rawLit = request.rawLit,
                               .rawAmbient = request.rawAmbient};
  const auto end = HVECExtractImage(options, params, context, result, error);
  if (!end) return kFailed;
  if (*end == ExtractEnd::kRetry) return kNothing;
  return *end == ExtractEnd::kEncoded ? FrameVerdict::kAccepted : FrameVerdict::kTooFewLines;
}

}  // namespace

std::optional<FrameVerdict> ExtractVeinPattern(const ExtractRequest& request,
                                               const CaptureParams& captureParams, CaptureContext& context,
                                               ExtractParams& params, ExtractResult& result,
                                               ErrorRecord& error) {
  const StageScope stage(kFile, error);
  DropOutsideMasks(context);
  for (const Attempt attempt : {Attempt::kFirst, Attempt::kRetry}) {
    const auto verdict = RunExtractionStep(request, attempt, captureParams, context, params, result, error);
    if (verdict) return *verdict;
    if (verdict.Failed()) break;
  }
  return Fail(kFile, ErrorCode::kStepFailed, error);
}

}  // namespace kel
