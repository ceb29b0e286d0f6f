// Both Euclidean transforms are separable: a pass along each row finds the distance f to the nearest feature
// of that row, and cell y of a column then takes the row r that minimises (y - r)² + f(r)².
#include "imaging/distance_transform.h"

#include <algorithm>
#include <array>
#include <cmath>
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

/// Every cell's nearest seed within its own row, the distance in whole pixels.
Plane<SeedCell> FindRowSeeds(PlaneView<const SeedCell> grid) {
  Plane<SeedCell> result(grid.GetSize(), {0, kUnreached});
  const int width = grid.Width();
  EngineVector<int> seedColumns(width + 1);
  for (int y = 0; y < grid.Height(); ++y) {
    const auto cells = grid.Row(y);
    int seeds = 0;
    for (int x = 0; x < width; ++x) {
      seedColumns[seeds] = x;
      seeds += cells[x].distance == 0 ? 1 : 0;
    }
    const auto nearest = result.Row(y);
    int x = 0;
    for (int i = 0; i < seeds; ++i) {
      const int column = seedColumns[i];
      const int last = i + 1 < seeds ? (column + seedColumns[i + 1]) / 2 : width - 1;
      const uint16_t index = cells[column].index;
      for (; x <= last; ++x) nearest[x] = {index, static_cast<uint16_t>(std::abs(x - column))};
    }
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

bool FitsKeys(Size size) {
  return Square<int64_t>(size.width - 1) + Square<int64_t>(size.height - 1) <= kMaxSquaredDistance;
}

StripKeys MakeKeys(std::span<const SeedCell> rowSeeds, int row) {
  StripKeys keys{};
  for (size_t i = 0; i < rowSeeds.size(); ++i) {
    // A row without seeds gets a key above that of any real candidate.
    const float distance = rowSeeds[i].distance;
    keys[i] = distance * distance * kKeyRows + static_cast<float>(kKeyRows - 1 - row);
  }
  return keys;
}

StripKeys FindSmallestKeys(std::span<const StripKeys> keys, int y, int reach) {
  StripKeys best = keys[y];
  const int last = std::min(y + reach, static_cast<int>(keys.size()) - 1);
  for (int row = std::max(y - reach, 0); row <= last; ++row) {
    const auto vertical = static_cast<float>(Square(y - row) * kKeyRows);
#pragma GCC unroll 4
    for (int i = 0; i < kStripWidth; ++i) best[i] = std::min(keys[row][i] + vertical, best[i]);
  }
  return best;
}

void CombineRowsByKeys(PlaneView<const SeedCell> rowSeeds, PlaneView<SeedCell> grid) {
  const int height = grid.Height();
  EngineVector<StripKeys> keys(height);
  for (int left = 0; left < grid.Width(); left += kStripWidth) {
    const int width = std::min(kStripWidth, grid.Width() - left);
    for (int y = 0; y < height; ++y) keys[y] = MakeKeys(rowSeeds.Row(y).subspan(left, width), y);

    int reach = height;
    for (int y = 0; y < height; ++y) {
      const StripKeys best = FindSmallestKeys(keys, y, reach);
      int farthest = 0;
      for (int i = 0; i < width; ++i) {
        const auto key = static_cast<uint32_t>(static_cast<int>(best[i]));
        const uint16_t distance = ScaledDistance(key / kKeyRows);
        const int row = kKeyRows - 1 - static_cast<int>(key % kKeyRows);
        grid(left + i, y) = {rowSeeds(left + i, row).index, distance};
        farthest = std::max<int>(farthest, distance);
      }
      // One row further down, the nearest seed is at most one pixel farther away.
      reach = farthest / kSeedDistanceScale + 1;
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

  const Plane<SeedCell> rowSeeds = FindRowSeeds(grid);
  if (FitsKeys(grid.GetSize())) {
    CombineRowsByKeys(rowSeeds, grid);
  } else {
    CombineRowsByEnvelope(rowSeeds, grid);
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
