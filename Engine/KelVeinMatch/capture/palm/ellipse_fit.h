// Fits the palm ellipse to the smooth area around the palm centre.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "capture/frame/frame_verdict.h"
#include "capture/palm/hand_texture.h"
#include "capture/palm/palm_centre.h"
#include "capture/palm/palm_ellipse.h"
#include "imaging/histogram.h"

namespace kel {

struct EllipseFit {
  /// `kHandTooSmall` when the hand covers less than one cell, `kNoPalm` when no ellipse fits.
  FrameVerdict verdict = FrameVerdict::kAccepted;
  PalmEllipse ellipse;  ///< Only when accepted.
};

/// `cumulative` counts the hand's pixels by texture. Fails as `TrimPalmRays` does.
std::optional<EllipseFit> FitPalmEllipse(const HandTexture& hand, const Histogram& cumulative,
                                         const PalmCentre& centre, ErrorRecord& error);

/// The ellipse with the second moments of `weights`, about a centre that is held near the middle of the
/// image. Empty when it is degenerate or smaller than `cell`.
std::optional<PalmEllipse> FitEllipseToMap(ImageView weights, Size cell);

}  // namespace kel
