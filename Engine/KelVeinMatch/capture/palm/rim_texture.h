// The texture map for sensors with a known geometry. It looks only at a rim along the hand's outline, so that
// marks in the middle of the palm cannot cut the palm short.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "capture/palm/hand_segmentation.h"
#include "capture/palm/palm_region.h"

namespace kel {

/// The texture of the rim (of the whole hand when there is no difference image), scaled by the weight image.
/// Fails as `BuildRimMask` does.
std::optional<Image> CalcTextureMapRepaired(const PalmImages& images, const SegmentedHand& hand,
                                            ErrorRecord& error);

/// The set pixels near the background or the image border: within a fifth of the image height where that lies
/// above them, a tenth where it lies below. Code 2 unless both sides are 2 to 255.
std::optional<Image> BuildRimMask(ImageView mask, ErrorRecord& error);

}  // namespace kel
