// Counts small dark spots inside the hand.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"

namespace kel {

struct MaskCheckParams {
  double sigma = 3.0;           ///< The scale of the spots sought, in pixels.
  int bandPasses = 5;           ///< Pixels next to the mask's outline that are left out.
  double responseFactor = 1.0;  ///< Standard deviations by which a spot stands out from the region.
  int minGroupSize = 6;         ///< Pixels.
  double scoreThreshold = 2.3;  ///< The engine flags a score at or above it.
};

/// Spots per 1000 pixels of `mask`, of which at most 255 are counted. Code 2 for a mask of another size than
/// the image, or an image too small for the filter (38 × 38 by default).
std::optional<double> CalcMaskRegionScore(ImageView mask, ImageView image, const MaskCheckParams& params,
                                          ErrorRecord& error);

}  // namespace kel
