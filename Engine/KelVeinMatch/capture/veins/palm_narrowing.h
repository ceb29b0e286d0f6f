#pragma once

#include "base/error_record.h"
#include "base/outcome.h"
#include "base/plane.h"
#include "capture/palm/palm_ellipse.h"

namespace kel {

/// Recognises a palm ellipse that has grown into the fingers: an elongated one with background near its
/// centre in the upper half of the image. The mask then keeps the lower half, and of the upper half what is
/// about as wide as a palm. Any other ellipse gives nothing. Code 2 unless the image is 160 × 120.
Outcome<Image> BuildPalmRegionMask(ImageView reducedDifference, const PalmEllipse& ellipse,
                                   ErrorRecord& error);

}  // namespace kel
