// The cells of the search grid at which a part may lie, and how much they resemble one.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <span>

#include "base/error_record.h"
#include "base/plane.h"
#include "geometry/detector/detector_model.h"

namespace kel {

/// Kinds of cell near the border of the hand mask. "Close" is within 6 cells of it and "near" within 8; a
/// "dim" cell is darker than the inside of a well lit hand.
enum class CellClass {
  kCloseCorner = 0,
  kCloseGapCorner = 1,
  kNearEdge = 2,
  kNearDimEdge = 3,
  kNearCorner = 4,
  kFaintThumbGap = 5,
  kThumbGap = 6,
  kWristEdge = 7,
  kCloseEdge = 8,
  kCloseDimEdge = 9,
};
inline constexpr size_t kCellClassCount = 10;

/// The class of cell in which a part is looked for.
CellClass ClassOfPart(int part, FingerSpacing spacing);

/// The windows around a cell in both images, each with mean 0 and, unless it is flat, length 1. The cell
/// must be at least half a patch inside them.
Appearance DescribeCell(ImageView means, ImageView gradient, PixelPosition cell);

class CandidateCells {
 public:
  /// Classifies the cells of `means`. The mask has the same size.
  static std::optional<CandidateCells> Find(ImageView means, ImageView mask, const DetectorModel& model,
                                            ErrorRecord& error);

  Size GridSize() const { return cells_.GetSize(); }

  /// False outside the grid.
  bool Is(CellClass wanted, PixelPosition cell) const {
    return cells_.Contains(cell.x, cell.y) && cells_(cell.x, cell.y).classes[static_cast<size_t>(wanted)];
  }

  /// Calls `visit(cell)` for a window's cells of one class, in row order.
  template <typename Visit>
  void ForEach(CellClass wanted, const GridWindow& window, Visit visit) const {
    const GridWindow inside = ClampWindow(window, GridSize(), 0);
    for (int y = inside.top; y <= inside.bottom; ++y) {
      for (int x = inside.left; x <= inside.right; ++x) {
        if (Is(wanted, {x, y})) visit(PixelPosition{x, y});
      }
    }
  }

  // Both take a cell that has a class, and give the value of the best kernel pair. With a and b the
  // correlations of intensity and gradient:

  /// (a + 1)(b + 1)/4, or 0 unless that is above 0.1. It falls off slowly, which suits a coarse search.
  double Response(PixelPosition cell, std::span<const Appearance> kernels) const;

  /// a·b, or 0 unless both are positive.
  double Vote(PixelPosition cell, std::span<const Appearance> kernels) const;

 private:
  struct Cell {
    std::bitset<kCellClassCount> classes;
    uint32_t appearance = 0;  // Its index, if the cell has a class.
  };

  const Appearance& AppearanceAt(PixelPosition cell) const {
    return appearances_[cells_(cell.x, cell.y).appearance];
  }

  Plane<Cell> cells_;
  EngineVector<Appearance> appearances_;
};

}  // namespace kel
