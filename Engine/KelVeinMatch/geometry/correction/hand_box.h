// Cut-outs of the box that a host names as the hand. They stand in for the whole frame processing.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "geometry/correction/correction_input.h"

namespace kel {

/// Everything that frame processing would have left for vein extraction.
struct HandBoxCutOut {
  WorkingImages working;  ///< Their size is the output size. Every pixel that is not black is valid.
  Size region;            ///< The reduced frame.
  Box crop;               ///< The hand box in reduced pixels.
  Image handMask;         ///< Of the reduced size, all set.
  Image dilatedHandMask;  ///< Of the reduced size, all clear.
};

/// Copies the box, its sides cut down to multiples of 4. Fails unless it lies inside the frame and is at
/// least 4 × 4.
std::optional<HandBoxCutOut> ResampleHandBox(ImageView frame, int scale, const HandBox& box,
                                             ErrorRecord& error);

/// Scales the box onto a grid of the size `output`; the box must be as for `ResampleHandBox`.
std::optional<HandBoxCutOut> ResampleHandBoxRegion(ImageView frame, int scale, const HandBox& box,
                                                   Size output, int fadeWidth, ErrorRecord& error);

}  // namespace kel
