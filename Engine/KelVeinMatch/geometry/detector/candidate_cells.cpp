/*
 * Sorts the cells of the block means into classes by border distance, mean, gradient and corner
 * strength, and compares classified cells with a model's kernels. `Find` does the costly part
 * once: it normalises a pair of windows for each cell that has a class, and the grid keeps only
 * their index. `Response` and `Vote` look the windows up by that index and correlate them. A cell
 * without a class has index 0, which would lead them to another cell's windows.
 */
#include "geometry/detector/candidate_cells.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr uint32_t kCloseDistance = 6;
constexpr uint32_t kNearDistance = 8;
constexpr int kDarkestHand = 11;
constexpr int kBrightestDim = 149;
constexpr int kFaintGradient = 31;
constexpr double kLeastResponse = 0.1;

struct CellMeasures {
  uint32_t borderDistance = 0;
  int mean = 0;
  int gradient = 0;
  int corner = 0;
};

// The tests are independent, so a cell can have several classes at once. One at distance 7 with
// mean 100 and a gradient above g0 and g2 is both `kNearEdge` and `kNearDimEdge`, but in no close
// class.
std::bitset<kCellClassCount> Classify(const CellMeasures& cell, const DetectorModel& model) {
  const auto [c0, c1, c2] = model.cornerThresholds;
  const auto [g0, g1, g2, g3] = model.gradientThresholds;
  const bool close = cell.borderDistance < kCloseDistance;
  const bool nearby = cell.borderDistance < kNearDistance;
  // The cast keeps the low eight bits of the stored threshold: 10 stays 10, while -1 becomes 255.
  const bool withinWristReach = cell.borderDistance <= static_cast<uint8_t>(model.borderDistanceThreshold);
  const bool lit = cell.mean >= kDarkestHand;
  const bool dim = lit && cell.mean <= kBrightestDim;

  std::bitset<kCellClassCount> classes;
  const auto mark = [&](CellClass name, bool holds) { classes[static_cast<size_t>(name)] = holds; };
  mark(CellClass::kCloseCorner, close && cell.corner > c0 && cell.gradient > g3 && dim);
  mark(CellClass::kCloseGapCorner, close && cell.corner > c1 && cell.gradient > g3 && dim);
  mark(CellClass::kCloseEdge, close && cell.gradient > g0 && lit);
  mark(CellClass::kCloseDimEdge, close && cell.gradient > g2 && dim);
  mark(CellClass::kNearEdge, nearby && cell.gradient > g0 && lit);
  mark(CellClass::kNearDimEdge, nearby && cell.gradient > g2 && dim);
  mark(CellClass::kNearCorner, nearby && cell.corner > c0);
  mark(CellClass::kFaintThumbGap, nearby && cell.corner >= c1 && cell.gradient >= kFaintGradient && dim);
  mark(CellClass::kThumbGap, nearby && cell.corner >= c2 && cell.gradient > g1 && dim);
  mark(CellClass::kWristEdge, withinWristReach && cell.gradient > g0 && lit);
  return classes;
}

Patch NormalisedWindow(ImageView image, PixelPosition centre) {
  Patch patch{};
  int sum = 0;
  int squares = 0;
  float* out = patch.data();
  for (int y = centre.y - kPatchSide / 2; y <= centre.y + kPatchSide / 2; ++y) {
    for (const int value : image.Row(y).subspan(centre.x - kPatchSide / 2, kPatchSide)) {
      sum += value;
      squares += value * value;
      *out++ = static_cast<float>(value);
    }
  }
  constexpr int kCount = Square(kPatchSide);
  const double mean = static_cast<double>(sum) / kCount;
  // The root of the summed squared deviations, so dividing by it gives length 1. For values up to
  // 255 both products stay near 156 million at most, which an int holds. A flat window has norm 0
  // and becomes all zeros.
  const double norm = std::sqrt(static_cast<double>(squares * kCount - sum * sum) / kCount);
  for (float& value : patch) value = norm > 0 ? static_cast<float>((value - mean) / norm) : 0;
  return patch;
}

/// Four running sums, so that the compiler may use vector instructions without changing the result.
double Correlate(const Patch& a, const Patch& b) {
  constexpr size_t kLanes = 4;
  static_assert(std::tuple_size_v<Patch> % kLanes == 1);
  std::array<float, kLanes> sums{};
  // Covers elements 0 to 47 of the 49; the assertion guarantees that exactly one is left for
  // `back()`.
  for (size_t i = 0; i + kLanes < a.size(); i += kLanes) {
    for (size_t lane = 0; lane < kLanes; ++lane) sums[lane] += a[i + lane] * b[i + lane];
  }
  return (sums[0] + sums[1]) + (sums[2] + sums[3]) + a.back() * b.back();
}

}  // namespace

CellClass ClassOfPart(int part, FingerSpacing spacing) {
  if (IsGapFlank(part)) return CellClass::kCloseGapCorner;
  if (part == kNearWrist || part == kFarWrist) return CellClass::kWristEdge;
  if (part != kThumbGapBottom) return CellClass::kCloseDimEdge;
  return spacing == FingerSpacing::kTouching ? CellClass::kFaintThumbGap : CellClass::kThumbGap;
}

Appearance DescribeCell(ImageView means, ImageView gradient, PixelPosition cell) {
  return {NormalisedWindow(means, cell), NormalisedWindow(gradient, cell)};
}

std::optional<CandidateCells> CandidateCells::Find(ImageView means, ImageView mask,
                                                   const DetectorModel& model, ErrorRecord& error) {
  const auto distances = BorderDistanceMap(mask, error);
  if (!distances) return kFailed;
  const Image gradient = GradientMagnitude(means);
  const Image corners = CornerImage(means).strength;
  // Keeps the whole 7 by 7 patch inside the image even when the model's window is smaller. A
  // window of 15 gives a margin of 7, one of 3 still gives 3. Cells in the margin keep their empty
  // class set.
  const int marginX = std::max(model.searchGrid.window.width, kPatchSide) / 2;
  const int marginY = std::max(model.searchGrid.window.height, kPatchSide) / 2;

  CandidateCells found;
  found.cells_ = Plane<Cell>(means.GetSize());
  for (int y = marginY; y < means.Height() - marginY; ++y) {
    for (int x = marginX; x < means.Width() - marginX; ++x) {
      const auto classes = Classify({(*distances)(x, y), means(x, y), gradient(x, y), corners(x, y)}, model);
      if (classes.none()) continue;
      // The index is taken before the push, so it is that of the appearance added next.
      found.cells_(x, y) = {classes, static_cast<uint32_t>(found.appearances_.size())};
      found.appearances_.push_back(DescribeCell(means, gradient, {x, y}));
    }
  }
  return found;
}

double CandidateCells::Response(PixelPosition cell, std::span<const Appearance> kernels) const {
  const Appearance& seen = AppearanceAt(cell);
  double best = 0;
  for (const Appearance& pair : kernels) {
    // Maps a correlation from -1..1 to 0..1. Correlations of 0.5 and 0.2 give 0.75 · 0.6 = 0.45,
    // and a flat window counts as 0.5.
    const double intensity = (Correlate(seen.intensity, pair.intensity) + 1) / 2;
    const double gradient = (Correlate(seen.gradient, pair.gradient) + 1) / 2;
    best = std::max(best, intensity * gradient);
  }
  return best > kLeastResponse && std::isfinite(best) ? best : 0;
}

double CandidateCells::Vote(PixelPosition cell, std::span<const Appearance> kernels) const {
  const Appearance& seen = AppearanceAt(cell);
  double best = 0;
  for (const Appearance& pair : kernels) {
    const double intensity = Correlate(seen.intensity, pair.intensity);
    // Without the test, two negative correlations would multiply to a positive vote: -0.5 and -0.4
    // would give 0.2. A negative gradient correlation needs no test, because `best` starts at 0.
    if (intensity > 0) best = std::max(best, intensity * Correlate(seen.gradient, pair.gradient));
  }
  return std::isfinite(best) ? best : 0;
}

}  // namespace kel
