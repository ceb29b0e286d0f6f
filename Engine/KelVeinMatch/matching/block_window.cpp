#include "matching/block_window.h"

namespace kel {
namespace {

/// Cells are exchanged among this many positions along an edge, whatever the window's span.
constexpr int kEdgePositions = 6;

/// Positions along an edge: two cells leave the window there, and two join it from just outside.
struct Exchange {
  std::array<int, 2> removed;
  std::array<int, 2> added;
};

/// Every choice of four positions, and for each every way to split them into two pairs.
constexpr auto kExchanges = [] {
  std::array<Exchange, 90> exchanges{};
  auto next = exchanges.begin();
  for (int a = 0; a < kEdgePositions; ++a) {
    for (int b = a + 1; b < kEdgePositions; ++b) {
      for (int c = b + 1; c < kEdgePositions; ++c) {
        for (int d = c + 1; d < kEdgePositions; ++d) {
          const std::array<Exchange, 6> splits = {{{{a, b}, {c, d}},
                                                   {{a, c}, {b, d}},
                                                   {{a, d}, {b, c}},
                                                   {{b, c}, {a, d}},
                                                   {{b, d}, {a, c}},
                                                   {{c, d}, {a, b}}}};
          next = std::ranges::copy(splits, next).out;
        }
      }
    }
  }
  return exchanges;
}();

using EdgeCells = std::array<Tally, kEdgePositions>;

/// The cells from (column, row) onwards in one direction; those outside the grid are empty.
EdgeCells ReadEdge(const BlockTally& tally, int column, int row, bool horizontal) {
  EdgeCells cells{};
  for (Tally& cell : cells) {
    if (Size{kGridSide, kGridSide}.Contains(column, row)) cell = tally[column + kGridSide * row];
    ++(horizontal ? column : row);
  }
  return cells;
}

void OfferExchanges(const BlockWindow& window, const EdgeCells& inner, const EdgeCells& outer,
                    WindowChooser& chooser) {
  for (const auto& [removed, added] : kExchanges) {
    if (inner[removed[0]].count == 0 || inner[removed[1]].count == 0 || outer[added[0]].count == 0 ||
        outer[added[1]].count == 0) {
      continue;
    }
    Tally gained = window.tally;
    gained += outer[added[0]];
    gained += outer[added[1]];
    Tally lost = inner[removed[0]];
    lost += inner[removed[1]];
    // Only a window narrower than its edge positions can lose more than it has.
    if (lost.count > gained.count || lost.sum > gained.sum) continue;
    chooser.Offer(window.position, {gained.count - lost.count, gained.sum - lost.sum});
  }
}

uint32_t CountMatched(const BlockTally& tally) { return SumBlockWindow(tally, {}, kGridSide).count; }

}  // namespace

Tally SumBlockWindow(const BlockTally& tally, GridCell window, int span) {
  const int rows = std::min(span, kGridSide - window.row);
  const int columns = std::min(span, kGridSide - window.column);
  Tally total;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      total += tally[window.Index() + column + kGridSide * row];
    }
  }
  return total;
}

BlockWindow SelectBlockWindow(const BlockTally& tally, const WindowSearch& search) {
  WindowChooser chooser(search, CountMatched(tally));
  search.ForEachCandidate([&](GridCell at) { chooser.Offer(at, SumBlockWindow(tally, at, search.span)); });
  return chooser.Best();
}

BlockWindow SelectShiftedBlockWindow(const BlockTally& tally, const WindowSearch& search) {
  WindowChooser chooser(search, CountMatched(tally));
  search.ForEachCandidate([&](GridCell at) {
    const BlockWindow window = {at, SumBlockWindow(tally, at, search.span)};
    const auto row = [&](int offset) { return ReadEdge(tally, at.column, at.row + offset, true); };
    const auto column = [&](int offset) { return ReadEdge(tally, at.column + offset, at.row, false); };
    OfferExchanges(window, row(0), row(-1), chooser);
    OfferExchanges(window, column(0), column(-1), chooser);
    OfferExchanges(window, row(search.span - 1), row(search.span), chooser);
    OfferExchanges(window, column(search.span - 1), column(search.span), chooser);
  });
  if (chooser.Best().tally.count == 0) return {};
  const BlockWindow plain = SelectBlockWindow(tally, search);
  chooser.Offer(plain.position, plain.tally);
  return chooser.Best();
}

}  // namespace kel
