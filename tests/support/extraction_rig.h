#pragma once

#include <optional>

#include "capture/veins/extraction_driver.h"
#include "support/rendered.h"

namespace kel::test {

/// The records that an engine holds for its captures, without the stability test: one frame is enough.
struct ExtractionRig {
  CaptureParams captureParams;
  ExtractParams params;
  ExtractResult result;
  ErrorRecord error;
  CaptureContext context = SetupCaptureContext({640, 480}, captureParams, error).value();

  std::optional<FrameVerdict> Extract(const ExtractRequest& request) {
    return ExtractVeinPattern(request, captureParams, context, params, result, error);
  }
  std::optional<FrameVerdict> Extract(const palm::Image& lit) { return Extract({.lit = ViewOf(lit)}); }
};

}  // namespace kel::test
