// Finds the whole hand in the reduced image, working at half its resolution.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "capture/frame/capture_params.h"
#include "capture/palm/palm_region.h"

namespace kel {

/// Between the reduced image and the half image.
inline constexpr int kHalfFactor = 2;

struct SegmentedHand {
  Image halfImage;
  Image mask;         ///< Of the reduced size, two pixels inside the hand's outline.
  Image dilatedMask;  ///< Of the reduced size, four pixels beyond it.
};

/// Thresholds the difference image when there is one; otherwise fails as `SplitHandBands` does.
std::optional<SegmentedHand> SegmentHand(const PalmImages& images, const CaptureParams& params,
                                         ErrorRecord& error);

/// The top level of the darker of the two classes that differ most; `fallback` without any pixel.
/// `mask` may be empty.
int CalcOtsuThreshold(ImageView image, ImageView mask, int fallback);

/// A third of the image centre's bright level, held between 5/6 of `cap` and `cap`. `mask` may be empty.
int CalcHandThreshold(ImageView image, ImageView mask, int cap);

}  // namespace kel
