// Separates the hand from a lit background, without an ambient image to subtract.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"

namespace kel {

/// Finds the columns that the hand covers in each third of the rows, learns its grey range there, and returns
/// the mask of that range, never darker than `floorLevel`. Away from those columns, what is brighter than the
/// hand is background too. `mask` may be empty. Code 2 for an image below 53 × 3.
std::optional<Image> SplitHandBands(ImageView image, ImageView mask, int floorLevel, ErrorRecord& error);

}  // namespace kel
