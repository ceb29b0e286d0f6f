// The set cells of a small grid as a graph of run chains, in which vertical extents are easy to measure.
#pragma once

#include <cstddef>
#include <optional>

#include "base/error_record.h"
#include "base/plane.h"

namespace kel {

/// Consecutive set cells of one row, both ends included.
struct CellRun {
  int first = 0;
  int last = 0;

  friend constexpr bool operator==(CellRun, CellRun) = default;
};

/// A stack of runs, one per row, that continue each other one to one. Where runs split or merge, new chains
/// start.
struct RunChain {
  int firstRow = 0;
  EngineVector<CellRun> runs;
  EngineVector<size_t> above;  ///< The chains whose last run shares a column with this one's first.
  EngineVector<size_t> below;  ///< The chains whose first run shares a column with this one's last.

  int Height() const { return static_cast<int>(runs.size()); }
};

/// Chains in raster order of their first runs, so each comes after all those above it.
using RunGraph = EngineVector<RunChain>;

/// Labels the nonzero cells inside `box`, leaving out the runs that touch its left or right column. The box
/// must lie inside the grid, except that rows below the grid are ignored.
std::optional<RunGraph> LabelRunGraph(ImageView grid, Box box, ErrorRecord& error);

}  // namespace kel
