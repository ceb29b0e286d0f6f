/*
 * Checks the search for the square window of an 8 by 8 grid of tallies that has the lowest mean,
 * and its variant that exchanges cells at the window's edge. The first tests use grids whose
 * winner can be worked out by hand. The random test then compares the library with LiteralSearch,
 * which gathers a total and threshold in its constructor and walks the same candidate windows in
 * the same order. That order is part of what is tested, because equal means are settled by who
 * comes first.
 */
#include "matching/block_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>

#include "support/random.h"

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
  // Starts run from 1 to 3 in both directions here, and all means are 20, so the first candidate
  // wins with 16 cells of 10 points.
  EXPECT_EQ(SelectBlockWindow(tally, search), (BlockWindow{{1, 1}, {160, 3200}}));
  tally[GridCell{7, 7}.Index()].sum = 0;  // Out of the anchor's reach.
  // Only windows starting at column 3 and row 2 or 3 contain this cell. Both drop to a sum of
  // 3000, and row 2 is visited first.
  tally[GridCell{6, 5}.Index()].sum = 0;
  EXPECT_EQ(SelectBlockWindow(tally, search), (BlockWindow{{3, 2}, {160, 3000}}));
}

TEST(BlockWindow, NeedsEnoughMatchedPoints) {
  // The grid holds 64 points and a third of the point count must not exceed that: 195 / 3 = 65
  // fails, 194 / 3 = 64 passes. A stride of 3 lowers the demand to 195 / 9 = 21.
  EXPECT_EQ(SelectBlockWindow(Even({1, 9}), {.pointCount = 195}), BlockWindow{});
  EXPECT_NE(SelectBlockWindow(Even({1, 9}), {.pointCount = 194}), BlockWindow{});
  EXPECT_NE(SelectBlockWindow(Even({1, 9}), {.pointCount = 195, .stride = 3}), BlockWindow{});
  // A single cell of 4 points misses the least total for span 4, which is 256 / 48 = 5.
  EXPECT_EQ(SelectBlockWindow({{{4, 9}}}, {}), BlockWindow{});

  BlockTally elsewhere = Even({1, 9});
  elsewhere.back().count = 17;  // A window's 16 points are now no more than a fifth of all.
  EXPECT_EQ(SelectBlockWindow(elsewhere, {}), BlockWindow{});
}

TEST(BlockWindow, ShiftedSearchExchangesTwoBadEdgeCells) {
  BlockTally tally = Even({10, 200});
  for (const GridCell bad : {GridCell{1, 5}, {4, 5}}) tally[bad.Index()].sum = 2000;
  const WindowSearch search = {.span = 6, .anchor = {0, 0}};
  // Both bad cells lie on the bottom row of the window at {0, 0}. Exchanging them for two cells of
  // row 6 keeps 36 cells of 10 points and restores the mean of 20.
  EXPECT_EQ(SelectShiftedBlockWindow(tally, search), (BlockWindow{{0, 0}, {360, 7200}}));

  // Without occupied cells around it, even a perfect square window does not count.
  BlockTally island{};
  island[GridCell{3, 3}.Index()] = {50, 0};
  // For span 6 the threshold is 50 / 2 = 25, so the lone cell's 50 points are enough for the plain
  // search. The shifted one needs four occupied cells for an exchange and finds none.
  EXPECT_NE(SelectBlockWindow(island, search), BlockWindow{});
  EXPECT_EQ(SelectShiftedBlockWindow(island, search), BlockWindow{});
}

TEST(BlockWindow, EverySpanStaysInsideTheGrid) {
  const BlockTally tally = Even({10, 200});
  // The expected cell product is formed for spans 3 to 6 only, so INT32_MAX does not overflow in
  // the test itself.
  for (const int span : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, INT32_MAX}) {
    const BlockWindow window = SelectShiftedBlockWindow(tally, {.span = span, .anchor = {4, 4}});
    // Smaller windows have no four edge positions left, and larger ones would need every matched point.
    const uint32_t cells = span >= 3 && span <= 6 ? span * span : 0;
    EXPECT_EQ(window.tally, (Tally{10 * cells, 200 * cells})) << span;
  }
  // The oversized span is clipped to columns 6 and 7 and rows 5 to 7, which is 6 cells of 10
  // points.
  EXPECT_EQ(SumBlockWindow(tally, {6, 5}, 100).count, 60U);
}

/// The window searches written out once more, cell by cell and with signed sums.
class LiteralSearch {
 public:
  // Keeps a reference to the tally, which must outlive the object. Spans 4 and 6, the ones used,
  // give least totals of 5 and 2; a span of 10 or more would give 0 and must not be passed.
  LiteralSearch(const BlockTally& tally, int span, GridCell anchor, int points, int stride)
      : tally_(tally), span_(span), anchor_(anchor) {
    int total = 0;
    for (const Tally cell : tally) total += static_cast<int>(cell.count);
    const int minTotal = 256 / (3 * span * span);
    qualifies_ = total >= minTotal && total >= points / (3 * stride);
    // A window must hold more than this share of all points. With 1000 points and span 4 that
    // means more than 200. Since a qualifying total reaches minTotal, the threshold is at least 1,
    // which also rules out division by an empty count.
    threshold_ = qualifies_ ? total / minTotal : 0;
  }

  std::optional<BlockWindow> Plain() const {
    std::optional<BlockWindow> best;
    int bestMean = 65535;
    ForEachWindow([&](int column, int row) {
      const auto [count, sum] = Sum(column, row);
      // Means are compared as truncated integers, and the strict comparison keeps the earliest
      // window among equals.
      if (count > threshold_ && sum / count < bestMean) {
        bestMean = sum / count;
        best = Window(column, row, count, sum);
      }
    });
    return best;
  }

  // Tries each exchange of two edge cells for two cells just outside the same side. The plain
  // window is considered only after some exchange has qualified.
  std::optional<BlockWindow> Shifted() const {
    std::optional<BlockWindow> best;
    int bestMean = 65535;
    constexpr std::array<std::array<int, 2>, 6> kPairs = {{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};
    ForEachWindow([&](int column, int row) {
      const auto [count, sum] = Sum(column, row);
      // Each side: the first cell of its edge line, the step along it, and the step outwards.
      const std::array<std::array<int, 6>, 4> sides = {{{column, row, 1, 0, 0, -1},
                                                        {column, row, 0, 1, -1, 0},
                                                        {column, row + span_ - 1, 1, 0, 0, 1},
                                                        {column + span_ - 1, row, 0, 1, 1, 0}}};
      // A side on the grid's border has no cells beyond it to bring in.
      const std::array<bool, 4> present = {row > 0, column > 0, row + span_ < 8, column + span_ < 8};
      for (int side = 0; side < 4; ++side) {
        if (!present[side]) continue;
        const auto [x, y, sx, sy, ox, oy] = sides[side];
        const auto inner = [&](int at) { return Cell(x + at * sx, y + at * sy); };
        const auto outer = [&](int at) { return Cell(x + at * sx + ox, y + at * sy + oy); };
        // Picks four of six edge positions, so the loops fit span 6 only. Each of the 15 choices
        // is split by kPairs in 6 ways.
        for (int a = 0; a < 6; ++a) {
          for (int b = a + 1; b < 6; ++b) {
            for (int c = b + 1; c < 6; ++c) {
              for (int d = c + 1; d < 6; ++d) {
                const std::array<int, 4> four = {a, b, c, d};
                // The pair names the two positions to give up; the other two are taken from
                // outside. With positions 0, 1, 4, 5 and the pair {1, 2}, cells 1 and 4 leave and
                // the outer cells at 0 and 5 enter.
                for (const auto [p, q] : kPairs) {
                  std::array<int, 2> added{};
                  std::ranges::copy_if(four, added.begin(),
                                       [&](int at) { return at != four[p] && at != four[q]; });
                  const Tally cells[] = {inner(four[p]), inner(four[q]), outer(added[0]), outer(added[1])};
                  if (std::ranges::any_of(cells, [](Tally t) { return t.count == 0; })) continue;
                  const int n = count - Int(cells[0].count) - Int(cells[1].count) + Int(cells[2].count) +
                                Int(cells[3].count);
                  const int s =
                      sum - Int(cells[0].sum) - Int(cells[1].sum) + Int(cells[2].sum) + Int(cells[3].sum);
                  if (n > threshold_ && s / n < bestMean) {
                    bestMean = s / n;
                    best = Window(column, row, n, s);
                  }
                }
              }
            }
          }
        }
      }
    });
    if (!best) return best;
    const auto plain = Plain();
    // The plain window must be strictly better, so a tie goes to the exchanged one.
    if (plain && plain->tally.count != 0 && Int(plain->tally.sum / plain->tally.count) < bestMean) {
      return plain;
    }
    return best;
  }

 private:
  static int Int(uint32_t v) { return static_cast<int>(v); }

  template <typename Visit>
  void ForEachWindow(Visit visit) const {
    if (!qualifies_) return;
    // Unclamped, a window starts at most one cell after the anchor and reaches at least two cells
    // past it. Anchor 2 with span 4 gives starts 1 to 3. Columns run fastest, which settles ties.
    for (int row = std::max(anchor_.row - span_ + 3, 0); row <= std::min(anchor_.row + 1, 8 - span_); ++row) {
      for (int column = std::max(anchor_.column - span_ + 3, 0);
           column <= std::min(anchor_.column + 1, 8 - span_); ++column) {
        visit(column, row);
      }
    }
  }

  Tally Cell(int column, int row) const {
    return column >= 0 && column < 8 && row >= 0 && row < 8 ? tally_[column + 8 * row] : Tally{};
  }

  std::pair<int, int> Sum(int column, int row) const {
    int count = 0;
    int sum = 0;
    for (int r = row; r < row + span_; ++r) {
      for (int c = column; c < column + span_; ++c) {
        count += Int(Cell(c, r).count);
        sum += Int(Cell(c, r).sum);
      }
    }
    return {count, sum};
  }

  static BlockWindow Window(int column, int row, int count, int sum) {
    return {{static_cast<uint8_t>(column), static_cast<uint8_t>(row)},
            {static_cast<uint32_t>(count), static_cast<uint32_t>(sum)}};
  }

  const BlockTally& tally_;
  int span_;
  GridCell anchor_;
  bool qualifies_ = false;
  int threshold_ = 0;
};

TEST(BlockWindow, SearchesAgreeWithTheirLiteralReading) {
  test::Random random(11);
  int shifted = 0;
  for (int trial = 0; trial < 400; ++trial) {
    BlockTally tally;
    for (Tally& cell : tally) {
      // About a quarter of the cells are empty, so that exchanges with unoccupied cells occur and
      // must be refused.
      const int count = random.Int(0, 3) == 0 ? 0 : random.Int(1, 30);
      // Every other tally has one mean in all cells, so that the order of the candidates decides.
      const int mean = trial % 2 == 0 ? 100 : random.Int(0, 200);
      cell = {static_cast<uint32_t>(count), static_cast<uint32_t>(count * mean)};
    }
    const GridCell anchor = {static_cast<uint8_t>(random.Int(0, 4)), static_cast<uint8_t>(random.Int(0, 4))};
    // A grid averages about 744 points, while a third of this count can reach 1000, so some trials
    // fail to qualify and expect the default window.
    const int points = random.Int(0, 3000);
    const int stride = random.Int(1, 3);
    SCOPED_TRACE(trial);
    const LiteralSearch plain(tally, 4, anchor, points, stride);
    EXPECT_EQ(SelectBlockWindow(tally, {4, anchor, points, stride}), plain.Plain().value_or(BlockWindow{}));
    const LiteralSearch wide(tally, 6, anchor, points, 1);
    const auto expected = wide.Shifted().value_or(BlockWindow{});
    EXPECT_EQ(SelectShiftedBlockWindow(tally, {6, anchor, points, 1}), expected);
    shifted += expected != wide.Plain().value_or(BlockWindow{}) ? 1 : 0;
  }
  EXPECT_GT(shifted, 100);  // The exchanges decide often enough to be tested.
}

TEST(BlockWindow, RectangleIsInScaledPixels) {
  // Left is 2 * (10 + 2 * 80 / 8) = 60 and top is 2 * (5 + 100 / 8) = 34, where 12.5 is cut to 12
  // before scaling. Right and bottom use cells 6 and 5 in the same way: 2 * 70 = 140 and 2 * (5 +
  // 62) = 134.
  EXPECT_EQ(CalcBlockRect({10, 5, 80, 100}, {2, 1}, 4, 2), (BlockRect{60, 34, 140, 134}));
}

}  // namespace
}  // namespace kel
