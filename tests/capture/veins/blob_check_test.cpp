/*
 * Checks how a grid of cells becomes a graph of run chains, and how that graph is searched for
 * blobs. LabelRunGraph builds the chains and their links, FilterBlobChains marks cells by height
 * and by a limit row per column, and CheckLowResBlobs goes from grid to ratio in one call. A flood
 * fill serves as the independent reference for the graph. Unusable limits come back as a
 * LimitShape or a special ratio, while bad arguments to the first two fill the error record.
 */
#include "capture/veins/blob_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <vector>

#include "flood_fill.h"
#include "support/images.h"
#include "support/random.h"

namespace kel {
namespace {

using test::FillBox;

constexpr Size kGrid{40, 30};
constexpr Box kWholeGrid{0, 0, 40, 30};

// Row 10 as the limit of the columns 5 to 34.
std::vector<int32_t> FlatLimits() {
  // The columns outside the span keep 0, which counts as having no limit.
  std::vector<int32_t> limits(kGrid.width);
  std::fill(limits.begin() + 5, limits.begin() + 35, 10);
  return limits;
}

Image GridOf(const std::vector<Box>& boxes) {
  Image grid(kGrid);
  for (const Box& box : boxes) FillBox(grid, box, 1);
  return grid;
}

TEST(RunGraph, StartsNewChainsWhereRunsSplitOrMerge) {
  ErrorRecord error;
  const Image grid = test::DrawMask({"#.#.#..", "..#.#.#", "..###..", "...#...", "..###..", "..#.#.."}, 1);
  // The single cells in the first and last column start no chain, hence five chains and not seven.
  // A box may reach below the grid, as the height of 99 shows, but not beyond its side: 1 + 7
  // columns are refused further down.
  const RunGraph graph = LabelRunGraph(grid, {0, 0, 7, 99}, error).value();
  ASSERT_EQ(graph.size(), 5U);
  EXPECT_EQ(graph[2].firstRow, 2);
  EXPECT_EQ(graph[2].runs, (EngineVector<CellRun>{{2, 4}, {3, 3}, {2, 4}}));
  EXPECT_EQ(graph[2].above, (EngineVector<size_t>{0, 1}));
  EXPECT_EQ(graph[2].below, (EngineVector<size_t>{3, 4}));

  EXPECT_FALSE(LabelRunGraph(grid, {1, 0, 7, 6}, error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

TEST(RunGraph, LinkedChainsAreTheRegionsOfAFloodFill) {
  test::Random random(3);
  for (int round = 0; round < 50; ++round) {
    Image grid(kGrid);
    for (int y = 0; y < kGrid.height; ++y) {
      for (int x = 1; x < kGrid.width - 1; ++x) grid(x, y) = random.Chance(0.3 + round / 100.0);
    }
    ErrorRecord error;
    const RunGraph graph = LabelRunGraph(grid, kWholeGrid, error).value();
    const test::Regions regions = test::FloodFill(grid, true, test::Neighbours::kFour);

    std::vector<size_t> group(graph.size());
    std::iota(group.begin(), group.end(), size_t{0});
    for (size_t i = 0; i < graph.size(); ++i) {
      // Joins the two groups by renaming one throughout. The values are copied first, because
      // replace takes them by reference and would otherwise overwrite the element it compares
      // with.
      for (const size_t above : graph[i].above)
        std::ranges::replace(group, size_t{group[above]}, size_t{group[i]});
    }
    Image painted(kGrid);
    std::set<std::pair<size_t, int>> pairs;
    for (size_t i = 0; i < graph.size(); ++i) {
      int y = graph[i].firstRow;
      for (const CellRun run : graph[i].runs) {
        // Counting instead of setting shows up a cell that lies in two runs, as it would become 2
        // and differ from the grid.
        for (int x = run.first; x <= run.last; ++x) ++painted(x, y);
        pairs.emplace(group[i], regions.labels(run.first, y++));
      }
    }
    EXPECT_EQ(painted, grid);
    // As many pairs as regions, and as many groups, means that each group matches exactly one
    // region.
    EXPECT_EQ(std::ssize(pairs), regions.count);
    EXPECT_EQ(std::ssize(std::set(group.begin(), group.end())), regions.count);
  }
}

TEST(BlobCheck, MarksWhatIsTallOrCrossesTheLimit) {
  const struct {
    const char* name;
    std::vector<Box> boxes;
    // Counted in cells. The box beside the span covers columns 3 to 6, but only 5 and 6 have a
    // limit: 2 columns times 4 rows make 8.
    int marked;
  } cases[] = {
      {"three rows", {{10, 2, 2, 3}}, 0},
      {"four rows", {{10, 2, 2, 4}}, 8},
      {"across the limit", {{10, 10, 2, 2}}, 2},
      {"below the limit", {{10, 11, 2, 9}}, 0},
      {"partly beside the span", {{3, 2, 4, 4}}, 8},
      {"four rows through a fork, whose short arm is not tall",
       {{10, 2, 3, 2}, {10, 4, 1, 2}, {12, 4, 1, 1}},
       8},
      {"crossing through a fork", {{10, 9, 3, 1}, {10, 10, 1, 2}, {12, 10, 1, 1}}, 4},
  };
  for (const auto& [name, boxes, marked] : cases) {
    ErrorRecord error;
    const RunGraph graph = LabelRunGraph(GridOf(boxes), kWholeGrid, error).value();
    EXPECT_EQ(FilterBlobChains(graph, kGrid, FlatLimits(), {}, error).value().markedCount, marked) << name;
  }
}

TEST(BlobCheck, LimitsThatCannotBeUsedAreAVerdictAndNoError) {
  ErrorRecord error;
  const RunGraph graph = LabelRunGraph(GridOf({{10, 2, 4, 4}}), kWholeGrid, error).value();
  std::vector<int32_t> limits = FlatLimits();
  // Splits the span into columns 5 to 19 and 21 to 34.
  limits[20] = 0;
  EXPECT_EQ(FilterBlobChains(graph, kGrid, limits, {}, error).value().limits, LimitShape::kSeveralSpans);
  std::ranges::fill(limits, -3);
  const BlobMarks none = FilterBlobChains(graph, kGrid, limits, {}, error).value();
  EXPECT_EQ(none.limits, LimitShape::kNoLimit);
  EXPECT_EQ(none.markedCount, 0);
  EXPECT_FALSE(error.set);

  // The options are checked even though these limits would only have given kNoLimit.
  EXPECT_FALSE(FilterBlobChains(graph, kGrid, limits, {.minimumHeight = 0}, error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
  EXPECT_EQ(error.file, SourceFile{84});
}

TEST(BlobCheck, RatioNeedsSixteenCellsAndUsableLimits) {
  const Image sixteen = GridOf({{10, 2, 4, 4}});
  std::vector<int32_t> limits = FlatLimits();
  // All 16 cells are marked, and 16 / 64 is 0.25. The next box is tall enough but has 15 cells, so
  // it gives 0.
  EXPECT_EQ(CheckLowResBlobs(sixteen, kWholeGrid, limits, 64), 0.25);
  EXPECT_EQ(CheckLowResBlobs(GridOf({{10, 2, 3, 5}}), kWholeGrid, limits, 64), 0);
  EXPECT_EQ(CheckLowResBlobs(sixteen, kWholeGrid, limits, 0), 0);
  EXPECT_EQ(CheckLowResBlobs(sixteen, {0, 0, 41, 30}, limits, 64), 0);
  limits[20] = 0;
  EXPECT_EQ(CheckLowResBlobs(sixteen, kWholeGrid, limits, 64), 0);
  std::ranges::fill(limits, 0);
  EXPECT_EQ(CheckLowResBlobs(sixteen, kWholeGrid, limits, 64), kNoLimitBlobRatio);
}

}  // namespace
}  // namespace kel
