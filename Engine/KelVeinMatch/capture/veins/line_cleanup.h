// Prepares a two-level line image for tracing.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"

namespace kel {

enum class CleanMode {
  kThin = 0,           ///< `ThinLines`.
  kDistanceRidge = 1,  ///< `RemoveSmallComponents`, then `KeepDistanceRidge`.
  kRemoveSmall = 2,    ///< `RemoveSmallComponents` alone.
};

/// Cleans an image of 0 and 1, both sides above 2. Thinning does not use `minimumArea`.
std::optional<Image> CleanLineImage(Image lines, CleanMode mode, int minimumArea, ErrorRecord& error);

/// Fills the holes below `minimumArea`, then removes the regions below it. Those that stay are labelled by
/// falling area, from 1.
std::optional<Image> RemoveSmallComponents(ImageView lines, int minimumArea, ErrorRecord& error);

/// The city-block distance to the background, at most 255, on the inner pixels where no direct neighbour has
/// a larger one; 0 elsewhere. Code 4 when no pixel is set.
std::optional<Image> KeepDistanceRidge(ImageView lines, ErrorRecord& error);

}  // namespace kel
