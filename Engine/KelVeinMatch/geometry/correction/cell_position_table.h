// Where the parts of the frame went in the working image, and back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/plane.h"

namespace kel {

/// The coarse grid that is laid over the frame.
inline constexpr Size kCellGrid{128, 96};

/// The largest output grid that a table can describe: 280 × 280.
inline constexpr size_t kMaxOutputPixels = 78400;

/// Links the cells of the frame with the pixels of the output grid, both in row order. It is too large for
/// the stack: hold it in an `EnginePtr`.
struct CellPositionTable {
  std::array<uint8_t, kCellGrid.Area()> counts{};  ///< Output pixels taken from each cell, at most 255.
  std::array<uint16_t, kCellGrid.Area()> meanX{};  ///< Their mean position; 0 without any.
  std::array<uint16_t, kCellGrid.Area()> meanY{};
  std::array<uint8_t, kMaxOutputPixels> cellColumns{};  ///< Each output pixel's cell; 0 outside the grid.
  std::array<uint8_t, kMaxOutputPixels> cellRows{};
};

static_assert(sizeof(CellPositionTable) == 218240);

/// Brings an image of half the output size back onto `kCellGrid`. A cell whose position lies outside the
/// image gets 0.
Image ResampleToGrid(ImageView halfSizeImage, const CellPositionTable& cells);

}  // namespace kel
