// Turns one captured frame into the input of vein extraction, or into guidance for the user.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "capture/context/capture_context.h"
#include "capture/frame/capture_params.h"
#include "capture/frame/frame_verdict.h"

namespace kel {

/// Both images have the context's frame size, and are only read during the call.
struct CaptureFrame {
  ImageView lit;
  ImageView ambient;         ///< Taken without illumination; empty when there is none.
  int exposureLevel = 1;     ///< Positive. It matters only to a context with a frame history.
  bool guidanceOff = false;  ///< Test only the hand's presence and size, not where it lies.
};

/// Finds the palm, checks that it is well placed and at rest, and corrects the box around it into
/// `context.working`. With a hand pose in a mode that uses it, the pose takes the place of all that: the
/// frame goes through the posture model, or its hand box is cut out. A verdict records no error.
std::optional<FrameVerdict> ProcessCaptureFrame(const CaptureFrame& frame, const CaptureParams& params,
                                                CaptureContext& context, ErrorRecord& error);

}  // namespace kel
