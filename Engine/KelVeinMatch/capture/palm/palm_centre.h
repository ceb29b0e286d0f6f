// The palm centre: the smoothest window of blocks near the middle of the image.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "capture/frame/frame_verdict.h"
#include "capture/palm/hand_texture.h"

namespace kel {

struct PalmCentre {
  /// `kNoPalm` for a hand without any texture; without a smooth window, the side on which the texture lies.
  FrameVerdict verdict = FrameVerdict::kAccepted;
  PixelPosition position;  ///< Only when accepted.
  int textureLevel = 0;    ///< The mean texture of the window.
};

/// Code 259 when the hand cell is too small to be divided into blocks.
std::optional<PalmCentre> FindPalmCentre(const HandTexture& hand, bool guidanceOff, ErrorRecord& error);

}  // namespace kel
