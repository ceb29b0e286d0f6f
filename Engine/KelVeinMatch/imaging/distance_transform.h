// Exact distance transforms, linear in the number of cells.
#pragma once

#include <cstdint>
#include <limits>

#include "base/error_record.h"
#include "base/plane.h"
#include "imaging/threshold.h"

namespace kel {

/// What `CalcDistanceTransform` leaves in every cell of a grid without a zero cell.
inline constexpr uint32_t kNoFeature = std::numeric_limits<uint32_t>::max();

/// The 16-bit distance of a cell that no seed or source reaches.
inline constexpr uint16_t kUnreached = std::numeric_limits<uint16_t>::max();

/// `SeedCell::distance` counts in these fractions of a pixel.
inline constexpr int kSeedDistanceScale = 16;

struct SeedCell {
  uint16_t index = 0;     ///< Of the nearest seed.
  uint16_t distance = 0;  ///< To it, rounded, at most 4096. On input, 0 marks a seed.

  friend constexpr bool operator==(SeedCell, SeedCell) = default;
};

/// Replaces every cell by its squared Euclidean distance to the nearest zero cell, or by `kNoFeature`.
/// Code 2 for an empty grid.
Status CalcDistanceTransform(PlaneView<uint32_t> grid, ErrorRecord& error);

/// Gives every cell its nearest seed. Of equally near seeds the lowest wins, and within a row the left one.
/// Without any seed all cells become {0, `kUnreached`}. Code 2 for an empty grid or a side over 65535.
Status CalcNearestSeedTransform(PlaneView<SeedCell> grid, ErrorRecord& error);

/// Spreads city-block distances from the sources (0) into the cells to be measured (`kUnreached`).
/// A single row or column stays as it is.
void CalcCityBlockDistance(PlaneView<uint16_t> grid);

/// The city-block distance from every pixel that passes `test` to the nearest one that fails it.
Plane<uint16_t> CalcCityBlockDistance(ImageView image, LevelTest test);

}  // namespace kel
