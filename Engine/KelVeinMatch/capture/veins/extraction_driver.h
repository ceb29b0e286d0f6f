// The one door through which the engine turns a capture into vein features.
#pragma once

#include <cstdint>
#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "capture/context/capture_context.h"
#include "capture/frame/capture_params.h"
#include "capture/frame/frame_verdict.h"
#include "capture/veins/extract_params.h"
#include "capture/veins/extract_result.h"

namespace kel {

/// One capture and what is wanted of it.
struct ExtractRequest {
  ImageView lit;
  ImageView ambient;  ///< Taken without illumination; empty when there is none.
  int exposureLevel = 1;
  bool guidanceOff = false;
  bool skipExtraction = false;  ///< Only process the frame; make no template.
  uint32_t formatVersion = 0;   ///< Of the template: the engine's matching mode.
  int formatFlag = 0;
  ImageView rawLit;  ///< The two images before illumination was corrected; only the detector reads them.
  ImageView rawAmbient;
};

/// Processes the frame and extracts its veins, a second time when a check has narrowed the valid area. On
/// `kAccepted` the template is in `result`, unless extraction was skipped. `context` must be set up.
std::optional<FrameVerdict> ExtractVeinPattern(const ExtractRequest& request,
                                               const CaptureParams& captureParams, CaptureContext& context,
                                               ExtractParams& params, ExtractResult& result,
                                               ErrorRecord& error);

}  // namespace kel
