// Judges a reduced hand mask: is there a hand, is it large enough, and does it lie inside the image?
#pragma once

#include <array>
#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "capture/frame/capture_params.h"
#include "capture/frame/frame_verdict.h"

namespace kel {

/// Set pixels in the first column, the last column, the first row and the last row.
using EdgeCounts = std::array<int, 4>;

struct HandMaskMeasure {
  int area = 0;  ///< Set pixels.
  Box box;       ///< Their bounding box; without any, an empty box at (width, height).
  EdgeCounts edges{};
};

/// A single column counts as the first only, and so does a single row.
HandMaskMeasure MeasureHandMask(ImageView mask);

/// The guidance for a hand that covers `sideLength` pixels of a side edge or `topBottomLength` of another.
FrameVerdict ClassifyEdgeContacts(int sideLength, int topBottomLength, const EdgeCounts& edges);

/// What a mask under test shows. Only the palm can lie too low.
enum class MaskedPart { kWholeHand, kPalm };

struct HandPlacement {
  FrameVerdict verdict = FrameVerdict::kAccepted;
  Box box;  ///< The bounding box of the mask, in reduced pixels.
};

/// Checks a mask that is `scale` times smaller than the frame. With `guidanceOff`, only the hand's presence
/// and size are tested. Code 2 for an empty plane or a scale below 1.
std::optional<HandPlacement> CheckHandPlacement(ImageView mask, int scale, MaskedPart part, bool guidanceOff,
                                                const CaptureParams& params, ErrorRecord& error);

}  // namespace kel
