// Both Euclidean transforms are separable: a pass along each row finds the distance f to the nearest feature
// of that row, and cell y of a column then takes the row r that minimises (y - r)² + f(r)².
#include "imaging/distance_transform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr SourceFile kFile{5};

/// The lower envelope of one column's parabolas, after Meijster, Roerdink and Hesselink.
class LowerEnvelope {
 public:
  explicit LowerEnvelope(int height) : height_(height) { stack_.reserve(height); }

  /// Adds the parabola of a row below all earlier ones.
  void Add(int row, int64_t rowDistance) {
    Parabola added{row, Square(rowDistance), 0};
    while (!stack_.empty()) {
      added.start = Separator(stack_.back(), added);
      if (stack_.size() < 2 || added.start >= stack_.back().start) break;
      stack_.pop_back();
    }
    stack_.push_back(added);
  }

  /// Calls `visit(y, nearest row, squared distance)` for the whole column and starts a new one. A cell on a
  /// separator goes to the lower row.
  template <typename Visit>
  void Drain(Visit visit) {
    int y = height_ - 1;
    for (; !stack_.empty(); stack_.pop_back()) {
      const Parabola& parabola = stack_.back();
      for (; y >= 0 && y >= parabola.start; --y) {
        visit(y, parabola.row, Square<int64_t>(y - parabola.row) + parabola.vertex);
      }
    }
  }

 private:
  struct Parabola {
    int row;
    int64_t vertex;  ///< f(row)²
    double start;    ///< From here on it is the lowest.
  };

  static double Separator(const Parabola& upper, const Parabola& lower) {
    const int64_t gap = lower.row - upper.row;
    return static_cast<double>(lower.vertex - upper.vertex + (upper.row + lower.row) * gap) /
           static_cast<double>(2 * gap);
  }

  int height_;
  EngineVector<Parabola> stack_;
};

void MeasureRow(std::span<uint32_t> row) {
  const auto further = [](uint32_t distance) { return distance == kNoFeature ? distance : distance + 1; };
  uint32_t distance = kNoFeature;
  for (uint32_t& cell : row) cell = distance = cell == 0 ? 0 : further(distance);
  for (auto cell = row.rbegin(); cell != row.rend(); ++cell) {
    *cell = distance = std::min(*cell, further(distance));
  }
}

/// Calls `visit(x, seed column, seed index)` for every cell of a row that has a seed, in column order; a cell
/// halfway between two seeds goes to the left one. Answers the number of seeds. `seedColumns` is work space
/// of at least the row's width plus one.
template <typename Visit>
int VisitNearestRowSeeds(std::span<const SeedCell> cells, std::span<int> seedColumns, Visit visit) {
  const int width = static_cast<int>(cells.size());
  int seeds = 0;
  for (int x = 0; x < width; ++x) {
    seedColumns[seeds] = x;
    seeds += cells[x].distance == 0 ? 1 : 0;
  }
  int x = 0;
  for (int i = 0; i < seeds; ++i) {
    const int column = seedColumns[i];
    const int last = i + 1 < seeds ? (column + seedColumns[i + 1]) / 2 : width - 1;
    const uint16_t index = cells[column].index;
    for (; x <= last; ++x) visit(x, column, index);
  }
  return seeds;
}

/// Every cell's nearest seed within its own row, the distance in whole pixels.
Plane<SeedCell> FindRowSeeds(PlaneView<const SeedCell> grid) {
  Plane<SeedCell> result(grid.GetSize(), {0, kUnreached});
  EngineVector<int> seedColumns(grid.Width() + 1);
  for (int y = 0; y < grid.Height(); ++y) {
    const auto nearest = result.Row(y);
    VisitNearestRowSeeds(grid.Row(y), seedColumns, [&](int x, int column, uint16_t index) {
      nearest[x] = {index, static_cast<uint16_t>(std::abs(x - column))};
    });
  }
  return result;
}

/// round(16 √n) for the small squared distances, which nearly all cells have.
constexpr auto kScaledRoots = [] {
  std::array<uint16_t, 4096> roots{};
  int root = 0;
  for (int n = 0; n < static_cast<int>(roots.size()); ++n) {
    while (Square(2 * root + 1) <= n * Square(2 * kSeedDistanceScale)) ++root;
    roots[n] = static_cast<uint16_t>(root);
  }
  return roots;
}();

constexpr int kMaxSquaredDistance = 65535;

uint16_t ScaledDistance(int64_t squared) {
  if (squared < std::ssize(kScaledRoots)) return kScaledRoots[squared];
  const auto limited = static_cast<double>(std::min<int64_t>(squared, kMaxSquaredDistance));
  return Round<uint16_t>(std::sqrt(limited) * kSeedDistanceScale);
}

void CombineRowsByEnvelope(PlaneView<const SeedCell> rowSeeds, PlaneView<SeedCell> grid) {
  LowerEnvelope envelope(grid.Height());
  for (int x = 0; x < grid.Width(); ++x) {
    for (int y = 0; y < grid.Height(); ++y) {
      if (rowSeeds(x, y).distance != kUnreached) envelope.Add(y, rowSeeds(x, y).distance);
    }
    envelope.Drain([&](int y, int row, int64_t squared) {
      grid(x, y) = {rowSeeds(x, row).index, ScaledDistance(squared)};
    });
  }
}

/// Every comparison of two templates builds a map of a small grid that is dense with seeds. There, trying all
/// rows within reach for a strip of columns at once is several times faster than the envelope, whose branches
/// cannot be predicted. A candidate is the key 256 · squared distance + (255 - row), so that the smallest key
/// also settles ties. Keys are floats because every x86-64 processor has a vector minimum for those; being
/// integers below 2²⁴, they are exact.
constexpr int kStripWidth = 16;
constexpr int kKeyRows = 256;
using StripKeys = std::array<float, kStripWidth>;

/// The key of a row without seeds, above that of any real candidate.
constexpr float kNoCandidate = std::numeric_limits<float>::infinity();

bool FitsKeys(Size size) {
  return Square<int64_t>(size.width - 1) + Square<int64_t>(size.height - 1) <= kMaxSquaredDistance;
}

/// The key rows of one strip, which lie `stride` apart.
struct StripView {
  const StripKeys* first;
  int stride;
  int height;

  const StripKeys& operator[](int y) const { return first[static_cast<ptrdiff_t>(y) * stride]; }
};

/// The row pass in the form that the strips read: for every cell the index of the nearest seed of its row,
/// and the key of that seed. Key rows are padded to whole strips.
class RowKeys {
 public:
  explicit RowKeys(PlaneView<const SeedCell> grid)
      : strips_((grid.Width() + kStripWidth - 1) / kStripWidth),
        height_(grid.Height()),
        indices_(grid.GetSize()) {
    keys_.reserve(static_cast<size_t>(strips_) * height_);
    const int width = grid.Width();
    EngineVector<int> seedColumns(width + 1);
    EngineVector<float> rowKeys(static_cast<size_t>(strips_) * kStripWidth, kNoCandidate);
    for (int y = 0; y < height_; ++y) {
      const auto rowTerm = static_cast<float>(kKeyRows - 1 - y);
      const auto indices = indices_.Row(y);
      const int seeds =
          VisitNearestRowSeeds(grid.Row(y), seedColumns, [&](int x, int column, uint16_t index) {
            indices[x] = index;
            rowKeys[x] = static_cast<float>(Square(x - column) * kKeyRows) + rowTerm;
          });
      if (seeds == 0) std::fill_n(rowKeys.begin(), width, kNoCandidate);
      for (int strip = 0; strip < strips_; ++strip) {
        StripKeys& keys = keys_.emplace_back();
        std::memcpy(keys.data(), &rowKeys[static_cast<size_t>(strip) * kStripWidth], sizeof(keys));
      }
    }
  }

  /// The keys of one strip, row by row.
  StripView Strip(int strip) const { return {&keys_[strip], strips_, height_}; }

  uint16_t Index(int x, int y) const { return indices_(x, y); }

 private:
  int strips_;
  int height_;
  EngineVector<StripKeys> keys_;
  Plane<uint16_t> indices_;
};

/// Four keys side by side, for the vector minimum.
using KeyQuad = float __attribute__((vector_size(16)));
constexpr int kQuadKeys = 4;
using QuadStrip = std::array<KeyQuad, kStripWidth / kQuadKeys>;

KeyQuad LoadQuad(const float* from) {
  KeyQuad quad;
  std::memcpy(&quad, from, sizeof quad);
  return quad;
}

/// The smallest key of each column of the strip over the rows within `reach` of row y. The rows at distance d
/// above and below add the vertical term d² · 256, which grows by (2d - 1) · 256 from one distance to the
/// next. Rather than adding it to every candidate, the best keys so far are lowered by that growth, and
/// raised by the whole term at the end; all of these are integers below 2²⁴ in size, so every step is exact.
StripKeys FindSmallestKeys(StripView keys, int y, int reach) {
  const int above = std::min(reach, y);
  const int below = std::min(reach, keys.height - 1 - y);
  QuadStrip best;
  for (size_t i = 0; i < best.size(); ++i) best[i] = LoadQuad(&keys[y][i * kQuadKeys]);
  float vertical = 0;
  float growth = kKeyRows;
  const auto moveAway = [&] {
    for (KeyQuad& quad : best) quad -= growth;
    vertical += growth;
    growth += 2 * kKeyRows;
  };
  const auto addRow = [&](const StripKeys& row) {
    for (size_t i = 0; i < best.size(); ++i) {
      const KeyQuad candidates = LoadQuad(&row[i * kQuadKeys]);
      best[i] = candidates < best[i] ? candidates : best[i];
    }
  };
  int distance = 1;
  for (; distance <= std::min(above, below); ++distance) {
    moveAway();
    addRow(keys[y - distance]);
    addRow(keys[y + distance]);
  }
  for (; distance <= std::max(above, below); ++distance) {
    moveAway();
    addRow(keys[distance <= above ? y - distance : y + distance]);
  }
  for (KeyQuad& quad : best) quad += vertical;
  StripKeys result;
  std::memcpy(result.data(), best.data(), sizeof(result));
  return result;
}

void CombineRowsByKeys(const RowKeys& rowKeys, PlaneView<SeedCell> grid) {
  const int height = grid.Height();
  for (int left = 0, strip = 0; left < grid.Width(); left += kStripWidth, ++strip) {
    const int width = std::min(kStripWidth, grid.Width() - left);
    const StripView keys = rowKeys.Strip(strip);
    int reach = height;
    for (int y = 0; y < height; ++y) {
      const StripKeys best = FindSmallestKeys(keys, y, reach);
      const auto cells = grid.Row(y).subspan(left, width);
      uint32_t farthest = 0;
      for (int i = 0; i < width; ++i) {
        const auto key = static_cast<uint32_t>(static_cast<int>(best[i]));
        const uint32_t squared = key / kKeyRows;
        const auto row = static_cast<int>(kKeyRows - 1 - key % kKeyRows);
        farthest = std::max(farthest, squared);
        cells[i] = {rowKeys.Index(left + i, row), ScaledDistance(squared)};
      }
      // One row further down, the nearest seed is at most one pixel farther away.
      reach = ScaledDistance(farthest) / kSeedDistanceScale + 1;
    }
  }
}

/// Carries distances diagonally across the grid, in the direction (stepX, stepY).
void SweepCityBlock(PlaneView<uint16_t> grid, int stepX, int stepY) {
  const int firstX = stepX > 0 ? 1 : grid.Width() - 2;
  const int firstY = stepY > 0 ? 1 : grid.Height() - 2;
  for (int y = firstY; y >= 0 && y < grid.Height(); y += stepY) {
    const auto row = grid.Row(y);
    const auto previousRow = grid.Row(y - stepY);
    int previous = row[firstX - stepX];
    for (int x = firstX; x >= 0 && x < grid.Width(); x += stepX) {
      previous = std::min(std::min<int>(row[x], previousRow[x] + 1), previous + 1);
      row[x] = static_cast<uint16_t>(previous);
    }
  }
}

}  // namespace

Status CalcDistanceTransform(PlaneView<uint32_t> grid, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (grid.Empty()) return Fail(kFile, ErrorCode::kInvalidArgument, error);

  LowerEnvelope envelope(grid.Height());
  for (int y = 0; y < grid.Height(); ++y) MeasureRow(grid.Row(y));
  for (int x = 0; x < grid.Width(); ++x) {
    for (int y = 0; y < grid.Height(); ++y) {
      if (grid(x, y) != kNoFeature) envelope.Add(y, grid(x, y));
    }
    envelope.Drain([&](int y, int /*row*/, int64_t squared) {
      grid(x, y) = static_cast<uint32_t>(std::min<int64_t>(squared, kNoFeature));
    });
  }
  return kOk;
}

Status CalcNearestSeedTransform(PlaneView<SeedCell> grid, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (grid.Empty() || std::max(grid.Width(), grid.Height()) > kUnreached) {
    return Fail(kFile, ErrorCode::kInvalidArgument, error);
  }
  if (std::ranges::none_of(grid.Pixels(), [](SeedCell cell) { return cell.distance == 0; })) {
    std::ranges::fill(grid.Pixels(), SeedCell{0, kUnreached});
    return kOk;
  }

  if (FitsKeys(grid.GetSize())) {
    CombineRowsByKeys(RowKeys(grid), grid);
  } else {
    CombineRowsByEnvelope(FindRowSeeds(grid), grid);
  }
  return kOk;
}

void CalcCityBlockDistance(PlaneView<uint16_t> grid) {
  if (grid.Empty()) return;
  for (const int stepY : {1, -1}) {
    for (const int stepX : {1, -1}) SweepCityBlock(grid, stepX, stepY);
  }
}

Plane<uint16_t> CalcCityBlockDistance(ImageView image, LevelTest test) {
  const Image passing = SelectPixels(image, test);
  Plane<uint16_t> grid(image.GetSize());
  std::ranges::transform(passing.Pixels(), grid.Pixels().begin(),
                         [](uint8_t set) -> uint16_t { return set != 0 ? kUnreached : 0; });
  CalcCityBlockDistance(grid);
  return grid;
}

}  // namespace kel
