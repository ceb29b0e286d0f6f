#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/plane.h"
#include "geometry/correction/cell_position_table.h"

namespace kel {

/// What the model-driven detector tells vein extraction. The default is "nothing found".
struct Detection {
  // The detected part, on `kCellGrid`.
  std::optional<Box> box;                               ///< Only when the blob check asked for it.
  std::array<int32_t, kCellGrid.width> columnLimits{};  ///< Its last row per column; 0 or less beside it.
  int area = 0;                                         ///< In cells.

  // Masks of the reduced size.
  Image blobMask;      ///< The part within the column limits.
  Image detectorMask;  ///< Where the hand departs from the expected outline.
  int count = 0;       ///< Above 0 when the region check found such a departure.
};

}  // namespace kel
