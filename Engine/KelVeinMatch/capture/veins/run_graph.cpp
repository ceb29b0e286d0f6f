/*
 * Scans the box row by row, cuts each row into runs and links them to the runs of the row before
 * by shared columns. A one-to-one link extends a chain; anything else opens a new chain, joined to
 * those above by indices in both directions.
 */
#include "capture/veins/run_graph.h"

#include <algorithm>
#include <span>
#include <utility>

#include "base/bytes.h"

namespace kel {
namespace {

constexpr SourceFile kFile{83};

struct LabelledRun {
  CellRun cells;
  size_t chain = 0;
};

using RowOfRuns = EngineVector<LabelledRun>;

// Subtracting `box.x` instead of adding the width avoids overflow.
bool CheckRunBox(Box box, int gridWidth) {
  return box.x >= 0 && box.y >= 0 && box.width > 0 && box.height > 0 && box.width <= gridWidth - box.x;
}

RowOfRuns RowRuns(ByteView row, int left, int right) {
  RowOfRuns runs;
  for (int x = left; x <= right; ++x) {
    if (row[x] == 0) continue;
    const int first = x;
    while (x < right && row[x + 1] != 0) ++x;
    // With columns 0 to 7 and cells 0-2 and 4-5 set, only 4-5 is kept.
    if (first != left && x != right) runs.push_back({{first, x}});
  }
  return runs;
}

/// The runs of a neighbouring row that share a column with `cells`.
std::span<const LabelledRun> LinkRuns(CellRun cells, const RowOfRuns& row) {
  // Both searches rely on the runs being disjoint and sorted from left to right. For cells 3-6 and
  // runs 0-2, 4-5 and 8-9, they leave just 4-5.
  const auto begin =
      std::ranges::partition_point(row, [&](const LabelledRun& run) { return run.cells.last < cells.first; });
  const auto end = std::ranges::partition_point(
      row, [&](const LabelledRun& run) { return run.cells.first <= cells.last; });
  return {begin, end};
}

/// Adds a run of row `y` to the chain that it continues, or to a new one, and returns that chain.
size_t AssignRun(CellRun cells, int y, const RowOfRuns& previous, const RowOfRuns& current, RunGraph& graph) {
  const auto above = LinkRuns(cells, previous);
  // The link is checked from both sides, since a run above that splits has one link from each
  // part.
  if (above.size() == 1 && LinkRuns(above.front().cells, current).size() == 1) {
    graph[above.front().chain].runs.push_back(cells);
    return above.front().chain;
  }
  const size_t chain = graph.size();
  graph.push_back({.firstRow = y, .runs = {cells}});
  for (const LabelledRun& run : above) {
    graph[run.chain].below.push_back(chain);
    graph[chain].above.push_back(run.chain);
  }
  return chain;
}

}  // namespace

std::optional<RunGraph> LabelRunGraph(ImageView grid, Box box, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (!CheckRunBox(box, grid.Width())) return Fail(kFile, ErrorCode::kInvalidArgument, error);

  RunGraph graph;
  RowOfRuns previous;
  for (int y = box.y; y < grid.Height() && y - box.y < box.height; ++y) {
    RowOfRuns current = RowRuns(grid.Row(y), box.x, box.x + box.width - 1);
    // `current` must already hold the whole row, or a split further right would be missed.
    for (LabelledRun& run : current) run.chain = AssignRun(run.cells, y, previous, current, graph);
    previous = std::move(current);
  }
  return graph;
}

}  // namespace kel
