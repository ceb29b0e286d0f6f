/*
 * Sums the unsaturated grey of eight triangles around the image centre, then joins neighbours into
 * pairs in two ways: as the four quadrants and as the four triangles that rest on the edges. The
 * larger of the two ranges of pair means, scaled by the overall brightness, is the spread that the
 * check compares with its threshold.
 */
#include "checks/sector_balance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace kel {
namespace {

constexpr SourceFile kFile{4};

constexpr int kMinWidth = 2;
constexpr int kMinHeight = 4;  // A quadrant needs two rows to have a diagonal.
constexpr uint8_t kSaturatedGrey = 240;
constexpr size_t kSectors = 8;

/// Clockwise from the upper half of the left edge.
using SectorSums = std::array<int64_t, kSectors>;

/// A quadrant and the two sectors into which its diagonal cuts it.
struct Quadrant {
  Box box;
  bool descendsToTheRight;
  size_t leftSector;  ///< Includes the diagonal.
  size_t rightSector;
};

// With at most 239 per pixel, 32 bits hold the sum of almost 18 million pixels, far more than one
// row; the sectors add up in 64 bits.
uint32_t SumUnsaturated(std::span<const uint8_t> pixels) {
  uint32_t sum = 0;
  for (const uint8_t grey : pixels) sum += static_cast<uint8_t>(grey < kSaturatedGrey ? grey : 0);
  return sum;
}

SectorSums SumSectors(ImageView image) {
  const int left = image.Width() / 2;
  const int top = image.Height() / 2;
  // With an odd size the right and bottom quadrants are one pixel larger: a width of 5 splits into
  // 2 and 3.
  const int right = image.Width() - left;
  const int bottom = image.Height() - top;
  SectorSums sums{};
  for (const auto& [box, descendsToTheRight, leftSector, rightSector] : {
           Quadrant{{0, 0, left, top}, true, 0, 1},
           Quadrant{{left, 0, right, top}, false, 2, 3},
           Quadrant{{left, top, right, bottom}, true, 5, 4},
           Quadrant{{0, top, left, bottom}, false, 7, 6},
       }) {
    for (int r = 0; r < box.height; ++r) {
      const auto row = image.Row(box.y + r).subspan(box.x, box.width);
      // The diagonal runs from the first column in the top row to the last in the bottom one, and
      // a box of one row would divide by zero. In a box 8 wide and 5 high the runs are 0, 1, 3, 5,
      // 7, so the left part takes 1, 2, 4, 6, 8 pixels, or 8, 7, 5, 3, 1 when the diagonal
      // descends to the left.
      const size_t run = (row.size() - 1) * r / (box.height - 1);
      const size_t leftPixels = descendsToTheRight ? run + 1 : row.size() - run;
      sums[leftSector] += SumUnsaturated(row.first(leftPixels));
      sums[rightSector] += SumUnsaturated(row.subspan(leftPixels));
    }
  }
  return sums;
}

/// The range of the means of the four pairs of neighbouring sectors that begin with `firstSector`.
double RangeOfPairMeans(const SectorSums& sums, size_t firstSector, size_t pairArea) {
  std::array<double, kSectors / 2> means{};
  for (size_t pair = 0; pair < means.size(); ++pair) {
    const size_t sector = firstSector + 2 * pair;
    means[pair] =
        static_cast<double>(sums[sector] + sums[(sector + 1) % kSectors]) / static_cast<double>(pairArea);
  }
  const auto [darkest, brightest] = std::ranges::minmax(means);
  return brightest - darkest;
}

}  // namespace

// Does not test the size itself, so a direct caller must keep to the minimum.
double CalcSectorSpread(ImageView image, const SectorCheckParams& params) {
  const SectorSums sums = SumSectors(image);
  const size_t area = image.GetSize().Area();
  const double mean =
      static_cast<double>(std::accumulate(sums.begin(), sums.end(), int64_t{0})) / static_cast<double>(area);
  // With a positive `minMean` this also keeps the root below from being 0.
  if (mean < params.minMean) return 0;
  const size_t pairArea = area / 4;
  const double betweenQuadrants = RangeOfPairMeans(sums, 0, pairArea);
  const double betweenEdges = RangeOfPairMeans(sums, 1, pairArea);
  // Pair means from 60 to 140 around a mean of 100 give 80 / 10 = 8, which is balanced at the
  // default threshold of 10.
  return std::max(betweenQuadrants, betweenEdges) / std::sqrt(mean);
}

std::optional<SectorBalance> CheckSectorBalance(ImageView image, const SectorCheckParams& params,
                                                ErrorRecord& error) {
  if (image.Width() < kMinWidth || image.Height() < kMinHeight) {
    return Fail(kFile, ErrorCode::kInvalidArgument, error);
  }
  return CalcSectorSpread(image, params) > params.spreadThreshold ? SectorBalance::kLopsided
                                                                  : SectorBalance::kBalanced;
}

}  // namespace kel
