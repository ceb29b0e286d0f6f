#include "matching/shift_distance.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/numeric.h"
#include "matching/pair_distance.h"

namespace kel {
namespace {

/// The tally of one cell is packed into a word, the count above the sum.
constexpr int kSumBits = 21;
constexpr uint32_t kOnePoint = 1U << kSumBits;
constexpr uint32_t kSumMask = kOnePoint - 1;
constexpr uint32_t kMaxPointsPerCell = Square(kPointRange / kGridSide);
static_assert(kMaxPointsPerCell * kMaxSpacing <= kSumMask && kMaxPointsPerCell <= UINT32_MAX >> kSumBits);

constexpr size_t kMaxCandidateWindows = 9;

/// Four words that the compiler keeps in one vector register.
using Quad = uint32_t __attribute__((vector_size(16)));

constexpr int kQuadLanes = 4;

Quad LoadQuad(const uint32_t* from) {
  Quad quad;
  std::memcpy(&quad, from, sizeof quad);
  return quad;
}

void AddQuad(const uint32_t* from, uint32_t* to) {
  const Quad sum = LoadQuad(from) + LoadQuad(to);
  std::memcpy(to, &sum, sizeof sum);
}

/// The unpacked tallies of four translations.
struct QuadTally {
  Quad counts;
  Quad sums;
};

/// Adds up a square of grid cells for the four translations from `lane` on.
template <int kSpan, typename Lanes>
QuadTally SumWindow(const EngineVector<Lanes>& tallies, GridCell position, int lane) {
  const Lanes* corner = &tallies[position.Index()];
  QuadTally total{};
  for (int row = 0; row < kSpan; ++row) {
    for (int column = 0; column < kSpan; ++column) {
      const Quad cell = LoadQuad(&corner[column + kGridSide * row][lane]);
      total.counts += cell >> kSumBits;
      total.sums += cell & kSumMask;
    }
  }
  return total;
}

void operator+=(QuadTally& total, const QuadTally& more) {
  total.counts += more.counts;
  total.sums += more.sums;
}

/// Exact as long as the result is a true sum: the words wrap around and back.
void operator-=(QuadTally& total, const QuadTally& less) {
  total.counts -= less.counts;
  total.sums -= less.sums;
}

/// The candidate windows of the pair distance lie within 3 × 3 positions around the densest window, none
/// further right or down than the grid allows, and so on a square of cells of this side.
constexpr int kBlockPositions = 3;
constexpr int kBlockSide = kBlockPositions + kDistanceWindowSpan - 1;

/// The top left position of the block that holds all of `positions` and lies inside the grid.
GridCell BlockCorner(std::span<const GridCell> positions) {
  GridCell corner = {kGridSide - kBlockSide, kGridSide - kBlockSide};
  for (const GridCell at : positions) {
    corner = {std::min(corner.column, at.column), std::min(corner.row, at.row)};
  }
  for ([[maybe_unused]] const GridCell at : positions) {
    assert(at.column - corner.column < kBlockPositions && at.row - corner.row < kBlockPositions);
  }
  return corner;
}

/// [row][column] from the block's corner.
using WindowBlock = std::array<std::array<QuadTally, kBlockPositions>, kBlockPositions>;

/// Adds up the windows of a block for the four translations from `lane` on: the cells down each column of a
/// window row first, then those column sums across, each sliding on from the one before.
template <typename Lanes>
WindowBlock SumWindowBlock(const EngineVector<Lanes>& tallies, GridCell corner, int lane) {
  const Lanes* first = &tallies[corner.Index()];
  std::array<std::array<QuadTally, kBlockSide>, kBlockPositions> columns;
  for (int column = 0; column < kBlockSide; ++column) {
    std::array<QuadTally, kBlockSide> cells;
    for (int row = 0; row < kBlockSide; ++row) {
      const Quad cell = LoadQuad(&first[column + kGridSide * row][lane]);
      cells[row] = {cell >> kSumBits, cell & kSumMask};
    }
    QuadTally sum = cells[0];
    for (int row = 1; row < kDistanceWindowSpan; ++row) sum += cells[row];
    columns[0][column] = sum;
    for (int top = 1; top < kBlockPositions; ++top) {
      sum -= cells[top - 1];
      sum += cells[top + kDistanceWindowSpan - 1];
      columns[top][column] = sum;
    }
  }
  WindowBlock windows;
  for (int top = 0; top < kBlockPositions; ++top) {
    QuadTally sum = columns[top][0];
    for (int column = 1; column < kDistanceWindowSpan; ++column) sum += columns[top][column];
    windows[top][0] = sum;
    for (int left = 1; left < kBlockPositions; ++left) {
      sum -= columns[top][left - 1];
      sum += columns[top][left + kDistanceWindowSpan - 1];
      windows[top][left] = sum;
    }
  }
  return windows;
}

}  // namespace

template <int kStep, int kRings, int kStride>
ShiftMeter<kStep, kRings, kStride>::ShiftMeter(const MatchRecord& first, const MatchRecord& second)
    : first_(first),
      second_(second),
      phaseLength_((first.size.width + kMargin) / kStep + kLanes),
      gains_({phaseLength_ * kStep, first.size.height}),
      tallies_(kGridCells) {
  const auto spacing = static_cast<uint32_t>(first.spacing);
  const int width = first.size.width;
  for (int y = 0; y < first.size.height; ++y) {
    const SeedCell* cells = first.pointMap.Row(y).data();
    for (int phase = 0; phase < kStep; ++phase) {
      uint32_t* gain = gains_.Row(y).data() + ColumnOffset(phase, phaseLength_);
      for (int x = phase; x < width; x += kStep) {
        const uint32_t distance = cells[x].distance;
        *gain++ = distance <= spacing ? kOnePoint + distance : 0;
      }
    }
  }
}

template <int kStep, int kRings, int kStride>
size_t ShiftMeter<kStep, kRings, kStride>::ColumnOffset(int x, int phaseLength) {
  const auto column = static_cast<unsigned>(x + kMargin);
  return column % kStep * phaseLength + column / kStep;
}

template <int kStep, int kRings, int kStride>
void ShiftMeter<kStep, kRings, kStride>::TallyPoint(GainRows gains, PixelPosition topLeft, Lanes& tallies) {
  if (topLeft.x < -kMargin || topLeft.x >= gains.mapWidth) return;
  const uint32_t* column = gains.cells + ColumnOffset(topLeft.x, gains.phaseLength);
  const size_t pitch = gains.pitch;
  const int height = gains.height;
  // The rows of translations that meet a row of the map. Over three rows, testing each costs less.
  constexpr bool kTestEachRow = kSide <= 3;
  const int firstRow = kTestEachRow || topLeft.y >= 0 ? 0 : (kStep - 1 - topLeft.y) / kStep;
  const int endRow = kTestEachRow          ? kSide
                     : topLeft.y >= height ? 0
                                           : std::min(kSide, (height - topLeft.y + kStep - 1) / kStep);
  for (int j = firstRow; j < endRow; ++j) {
    const int y = topLeft.y + j * kStep;
    if (kTestEachRow && (y < 0 || y >= height)) continue;
    for (int i = 0; i < kLanes; i += kQuadLanes) AddQuad(column + y * pitch + i, &tallies[j * kLanes + i]);
  }
}

template <int kStep, int kRings, int kStride>
auto ShiftMeter<kStep, kRings, kStride>::JudgeTallies() const -> Distances {
  const WindowSearch search = DistanceWindowSearch(second_, kStride);
  std::array<GridCell, kMaxCandidateWindows> positions;
  size_t windowCount = 0;
  search.ForEachCandidate([&](GridCell at) { positions[windowCount++] = at; });

  const GridCell corner = BlockCorner(std::span(positions).first(windowCount));

  Distances distances;
  for (int j = 0; j < kSide; ++j) {
    for (int first = 0; first < kSide; first += kQuadLanes) {
      const int lane = j * kLanes + first;
      const Quad matched = SumWindow<kGridSide>(tallies_, {}, lane).counts;
      const WindowBlock windows = SumWindowBlock(tallies_, corner, lane);
      for (int i = 0; i < std::min(kQuadLanes, kSide - first); ++i) {
        WindowChooser chooser(search, matched[i]);
        for (size_t w = 0; w < windowCount; ++w) {
          const QuadTally& window =
              windows[positions[w].row - corner.row][positions[w].column - corner.column];
          chooser.Offer(positions[w], {window.counts[i], window.sums[i]});
        }
        distances[j][first + i] = WindowDistance(chooser.Best().tally, kStride, second_, first_);
      }
    }
  }
  return distances;
}

template <int kStep, int kRings, int kStride>
auto ShiftMeter<kStep, kRings, kStride>::CalcShiftDistances(std::span<const PixelPosition> positions,
                                                            PixelPosition centre) -> Distances {
  std::ranges::fill(tallies_, Lanes{});
  const GainRows rows = {.cells = gains_.Pixels().data(),
                         .pitch = static_cast<size_t>(gains_.Width()),
                         .height = gains_.Height(),
                         .phaseLength = phaseLength_,
                         .mapWidth = first_.size.width};
  const MatchPoint* points = second_.points.data();
  Lanes* tallies = tallies_.data();
  const PixelPosition corner = {centre.x - kRings * kStep, centre.y - kRings * kStep};
  for (size_t i = 0; i < positions.size(); i += kStride) {
    TallyPoint(rows, {positions[i].x + corner.x, positions[i].y + corner.y}, tallies[points[i].cell.Index()]);
  }
  return JudgeTallies();
}

template class ShiftMeter<3, 6, 3>;
template class ShiftMeter<1, 1, 1>;

}  // namespace kel
