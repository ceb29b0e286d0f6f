// Choosing the window of a record's region grid by which a pair is judged.
//
// Two captures of a palm seldom overlap fully, so a distance is taken only over the cells, near the densest
// part of the record, whose points lie closest to the other record's lines.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "matching/region_grid.h"

namespace kel {

/// A number of matched points and the sum of their distances.
struct Tally {
  uint32_t count = 0;
  uint32_t sum = 0;

  constexpr Tally& operator+=(Tally other) {
    count += other.count;
    sum += other.sum;
    return *this;
  }
  friend constexpr bool operator==(Tally, Tally) = default;
};

/// One tally per cell, at `GridCell::Index`.
using BlockTally = std::array<Tally, kGridCells>;

/// A chosen window; all zero when none qualifies.
struct BlockWindow {
  GridCell position;
  Tally tally;

  friend constexpr bool operator==(BlockWindow, BlockWindow) = default;
};

/// What a window search needs to know of the record whose points were tallied.
struct WindowSearch {
  int span = kDistanceWindowSpan;  ///< The side of the window in cells; none qualifies outside 1 to 8.
  GridCell anchor;                 ///< The 4 × 4 window that the candidates surround.
  int pointCount = 0;              ///< All points of the record.
  int stride = 1;                  ///< Every n-th of them was tried.

  /// Calls `visit(GridCell)` for every candidate window, row by row.
  template <typename Visit>
  void ForEachCandidate(Visit visit) const {
    if (span < 1 || span > kGridSide) return;
    const auto low = [&](int at) { return std::max(at + kDistanceWindowSpan - span - 1, 0); };
    const auto high = [&](int at) { return std::min(at + 1, kGridSide - span); };
    for (int row = low(anchor.row); row <= high(anchor.row); ++row) {
      for (int column = low(anchor.column); column <= high(anchor.column); ++column) {
        visit(GridCell{static_cast<uint8_t>(column), static_cast<uint8_t>(row)});
      }
    }
  }
};

/// Keeps, of the windows offered to it, the first with the smallest whole mean among those that hold their
/// share of the matched points. With too few matched points overall it keeps none.
class WindowChooser {
 public:
  /// Inline, so that a caller with many choosers over one search works out its bounds once.
  WindowChooser(const WindowSearch& search, uint32_t matchedPoints) {
    if (search.span < 1 || search.span > kGridSide) return;
    // A window must hold more than about three quarters of what an even spread would give it.
    const uint32_t minTotal = 4 * kGridCells / (3 * search.span * search.span);
    const uint32_t thirdOfTried = search.pointCount / (3 * search.stride);
    if (matchedPoints >= minTotal && matchedPoints >= thirdOfTried) threshold_ = matchedPoints / minTotal;
  }

  void Offer(GridCell position, Tally tally) {
    if (tally.count <= threshold_ || tally.sum >= uint64_t{bestMean_} * tally.count) return;
    bestMean_ = tally.sum / tally.count;
    best_ = {position, tally};
  }

  const BlockWindow& Best() const { return best_; }

 private:
  uint32_t threshold_ = UINT32_MAX;
  uint32_t bestMean_ = UINT16_MAX;
  BlockWindow best_;
};

/// The sums over a window, as far as it lies inside the grid.
Tally SumBlockWindow(const BlockTally& tally, GridCell window, int span);

/// The best square window.
BlockWindow SelectBlockWindow(const BlockTally& tally, const WindowSearch& search);

/// The best window in which two cells of one edge are exchanged for two just outside that edge, or the best
/// square one where that is better. Zero when no such exchange of four occupied cells qualifies.
BlockWindow SelectShiftedBlockWindow(const BlockTally& tally, const WindowSearch& search);

}  // namespace kel
