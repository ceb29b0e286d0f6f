#include "matching/block_window.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

BlockTally Even(Tally cell) {
  BlockTally tally;
  tally.fill(cell);
  return tally;
}

TEST(BlockWindow, TakesTheClosestWindowNearTheAnchorAndTheFirstOfEquals) {
  BlockTally tally = Even({10, 200});
  const WindowSearch search = {.anchor = {2, 2}, .pointCount = 640};
  EXPECT_EQ(SelectBlockWindow(tally, search), (BlockWindow{{1, 1}, {160, 3200}}));
  tally[GridCell{7, 7}.Index()].sum = 0;  // Out of the anchor's reach.
  tally[GridCell{6, 5}.Index()].sum = 0;
  EXPECT_EQ(SelectBlockWindow(tally, search), (BlockWindow{{3, 2}, {160, 3000}}));
}

TEST(BlockWindow, NeedsEnoughMatchedPoints) {
  EXPECT_EQ(SelectBlockWindow(Even({1, 9}), {.pointCount = 195}), BlockWindow{});
  EXPECT_NE(SelectBlockWindow(Even({1, 9}), {.pointCount = 194}), BlockWindow{});
  EXPECT_NE(SelectBlockWindow(Even({1, 9}), {.pointCount = 195, .stride = 3}), BlockWindow{});
  EXPECT_EQ(SelectBlockWindow({{{4, 9}}}, {}), BlockWindow{});

  BlockTally elsewhere = Even({1, 9});
  elsewhere.back().count = 17;  // A window's 16 points are now no more than a fifth of all.
  EXPECT_EQ(SelectBlockWindow(elsewhere, {}), BlockWindow{});
}

TEST(BlockWindow, ShiftedSearchExchangesTwoBadEdgeCells) {
  BlockTally tally = Even({10, 200});
  for (const GridCell bad : {GridCell{1, 5}, {4, 5}}) tally[bad.Index()].sum = 2000;
  const WindowSearch search = {.span = 6, .anchor = {0, 0}};
  EXPECT_EQ(SelectShiftedBlockWindow(tally, search), (BlockWindow{{0, 0}, {360, 7200}}));

  // Without occupied cells around it, even a perfect square window does not count.
  BlockTally island{};
  island[GridCell{3, 3}.Index()] = {50, 0};
  EXPECT_NE(SelectBlockWindow(island, search), BlockWindow{});
  EXPECT_EQ(SelectShiftedBlockWindow(island, search), BlockWindow{});
}

TEST(BlockWindow, EverySpanStaysInsideTheGrid) {
  const BlockTally tally = Even({10, 200});
  for (const int span : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, INT32_MAX}) {
    const BlockWindow window = SelectShiftedBlockWindow(tally, {.span = span, .anchor = {4, 4}});
    // Smaller windows have no four edge positions left, and larger ones would need every matched point.
    const uint32_t cells = span >= 3 && span <= 6 ? span * span : 0;
    EXPECT_EQ(window.tally, (Tally{10 * cells, 200 * cells})) << span;
  }
  EXPECT_EQ(SumBlockWindow(tally, {6, 5}, 100).count, 60U);
}

TEST(BlockWindow, RectangleIsInScaledPixels) {
  EXPECT_EQ(CalcBlockRect({10, 5, 80, 100}, {2, 1}, 4, 2), (BlockRect{60, 34, 140, 134}));
}

}  // namespace
}  // namespace kel
