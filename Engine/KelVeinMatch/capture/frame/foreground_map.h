// Tells the hand from the background in a reduced image, with the help of earlier frames of the empty scene.
#pragma once

#include <array>
#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "capture/frame/block_histograms.h"
#include "capture/frame/capture_params.h"

namespace kel {

/// The last three frames of the empty scene. Assign `{}` to forget them.
struct FrameHistory {
  static constexpr int kSlots = 3;

  std::array<BlockHistograms, kSlots> slots;  ///< A ring; the first `count` are filled.
  int count = 0;
  int nextSlot = 0;
  Image lastFrame;  ///< Reduced.
  int lastExposureLevel = 0;
};

/// Adds a reduced frame; one of another size starts the history anew. Code 259, with the history unchanged,
/// when the exposure model gives no light at `exposureLevel`.
Status AddToHistory(Image reduced, int exposureLevel, const CaptureParams& params, FrameHistory& history,
                    ErrorRecord& error);

/// The mask of the pixels that are bright enough to be hand and, given a history of the same size, are no
/// part of the static scene. With a history, code 259 as above.
std::optional<Image> BuildForegroundMap(ImageView reduced, int exposureLevel, const FrameHistory& history,
                                        const CaptureParams& params, ErrorRecord& error);

}  // namespace kel
