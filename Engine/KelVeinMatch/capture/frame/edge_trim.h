// Removes the dark fringe along the outline of a hand mask.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"

namespace kel {

struct EdgeTrimParams {
  int depth = 20;      ///< The most pixels that are taken from either end of a row or column.
  int threshold = 40;  ///< The smoothed grey level at which the fringe ends.
};

/// Trims `mask`, of the image's size, from all four sides and returns how many pixels stay set. None, with
/// nothing recorded, for an image below 12 × 12 or a mask of another size.
std::optional<int> TrimMaskEdges(ImageView image, MutableImageView mask, const EdgeTrimParams& params,
                                 ErrorRecord& error);

}  // namespace kel
