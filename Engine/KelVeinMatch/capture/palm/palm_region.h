// Finds the palm in the reduced image of one frame.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "capture/frame/capture_params.h"
#include "capture/frame/frame_verdict.h"
#include "capture/palm/palm_ellipse.h"

namespace kel {

/// All of the reduced size. Only `image` is required; the others may be empty views.
struct PalmImages {
  ImageView image;
  ImageView difference;   ///< The lit image less the ambient one.
  ImageView outsideMask;  ///< Clear where an earlier attempt has ruled the hand out.
  ImageView weights;      ///< Scales the texture by weight / 255; read only with a sensor geometry.
};

struct PalmRegion {
  FrameVerdict verdict = FrameVerdict::kAccepted;
  Image dilatedHandMask;  ///< The whole hand with a margin, whatever the verdict.
  Image palmMask;         ///< Only when accepted.
  PalmEllipse ellipse;    ///< Only when accepted.
};

/// Segments the hand, checks its placement, and draws the palm's outline around its smoothest part. `scale`
/// is the factor between the frame and the reduced image. With `guidanceOff`, a misplaced hand is not sent
/// back. A verdict leaves `error` as it was.
std::optional<PalmRegion> DetectPalmRegion(const PalmImages& images, int scale, bool guidanceOff,
                                           const CaptureParams& params, ErrorRecord& error);

}  // namespace kel
