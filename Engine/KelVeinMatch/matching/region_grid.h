// The 8 × 8 grid that matching lays over a record's region.
#pragma once

#include <array>
#include <cstdint>

#include "base/plane.h"

namespace kel {

inline constexpr int kGridSide = 8;
inline constexpr int kGridCells = kGridSide * kGridSide;

/// The side, in cells, of a record's densest window and of the windows of the pair distance.
inline constexpr int kDistanceWindowSpan = 4;

/// A cell of the grid. A square window of cells is named by its top left one.
struct GridCell {
  uint8_t column = 0;
  uint8_t row = 0;

  constexpr int Index() const { return column + kGridSide * row; }
  friend constexpr bool operator==(GridCell, GridCell) = default;
};

/// The column of the grid over `region` that holds pixel column `x`; outside 0 to 7 well beyond the region.
constexpr int GridColumn(const Box& region, int x) { return (x - region.x) * kGridSide / region.width; }

/// The same for rows.
constexpr int GridRow(const Box& region, int y) { return (y - region.y) * kGridSide / region.height; }

/// The cell of pixel (x, y). Beyond the region, column and row count modulo 256.
constexpr GridCell CellOf(const Box& region, int x, int y) {
  return {static_cast<uint8_t>(GridColumn(region, x)), static_cast<uint8_t>(GridRow(region, y))};
}

/// Whether (column, row) is one of the `span` × `span` cells of a window.
constexpr bool WindowContains(GridCell window, int span, int column, int row) {
  return Size{span, span}.Contains(column - window.column, row - window.row);
}

/// A rectangle of pixels; `x1` and `y1` are exclusive.
struct BlockRect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;

  friend constexpr bool operator==(const BlockRect&, const BlockRect&) = default;
};

/// The pixels of a window of `span` × `span` cells over a record's `region`, multiplied by `scale`.
constexpr BlockRect CalcBlockRect(const Box& region, GridCell window, int span, int scale) {
  const auto x = [&](int column) { return (column * region.width / kGridSide + region.x) * scale; };
  const auto y = [&](int row) { return (row * region.height / kGridSide + region.y) * scale; };
  return {x(window.column), y(window.row), x(window.column + span), y(window.row + span)};
}

/// A local shift in pixels, from a mapped point of the first record to the second record's nearest line.
struct Displacement {
  int8_t dx = 0;
  int8_t dy = 0;

  friend constexpr bool operator==(Displacement, Displacement) = default;
};

/// One displacement per cell of an 8 × 8 grid over the second record's whole image, column by column.
using DisplacementField = std::array<Displacement, kGridCells>;

/// The entry of a `DisplacementField` for pixel (x, y), which must lie inside the image.
constexpr int FieldIndex(Size image, int x, int y) {
  return x * kGridSide / image.width * kGridSide + y * kGridSide / image.height;
}

}  // namespace kel
