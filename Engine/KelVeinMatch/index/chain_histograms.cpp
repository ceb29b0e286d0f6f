/*
 * Turns chains of vein points into byte histograms that tell, cell by cell of a grid over the
 * image, where the points lie, which way the chains bend or which way they run. The exported
 * functions choose the feature and the grid. Unusable chains are refused first; then the points
 * are counted into cells and angle bins, and the counts scaled by their common total. The
 * curvature and direction helpers rely on their callers for that check, while the position helper
 * makes it itself.
 */
#include "index/chain_histograms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/numeric.h"
#include "base/small_matrix.h"

namespace kel {
namespace {

constexpr int kMinSide = 2;
constexpr double kFullShare = 255;
constexpr double kDegreesPerBin = 10;
constexpr int kFullTurnBins = 36;
constexpr int kHalfTurnBins = 18;
constexpr size_t kCurvatureReach = 5;  // Points on either side of the one that bends.
constexpr size_t kDirectionReach = 4;

constexpr const char* kInvalidChainsText = "calc_feature_curvature: Invalid args\n";

/// In Shift-JIS: "The curvature features cannot be computed, because this is not 3 KB data."
constexpr const char* kNoCurvatureText =
    "3KB\x82\xCC\x83\x66\x81\x5B\x83\x5E\x82\xC5\x82\xCD\x82\xC8\x82\xA2\x82\xBD"
    "\x82\xDF\x81\x43\x9C\x5D\x8B\xC8\x93\xC1\x92\xA5\x97\xCA\x82\xCC\x8E\x5A"
    "\x8F\x6F\x82\xAA\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.";

bool IsUsable(const VeinChains& chains) {
  return !chains.segments.empty() && chains.size.width >= kMinSide && chains.size.height >= kMinSide;
}

IndexStatus Refuse(const char* text) {
  std::fputs(text, stderr);
  return IndexStatus::kInvalidArgument;
}

/// Cuts an area into cells of a whole size. The last column and the last row take whatever lies beyond.
class CellGrid {
 public:
  // Whole cells may not fill the area exactly: 100 pixels in 7 columns give 14 each, and x = 99,
  // which would fall in column 7, is held in column 6.
  CellGrid(Size area, Size cells)
      : cells_(cells),
        cell_{Round(static_cast<double>(area.width) / cells.width),
              Round(static_cast<double>(area.height) / cells.height)} {}

  int RowByRow(Point point) const { return Row(point) * cells_.width + Column(point); }
  int ColumnByColumn(Point point) const { return Column(point) * cells_.height + Row(point); }

 private:
  static int Band(int position, int length, int bands) {
    // A side much shorter than the number of bands rounds to a cell size of 0; its points then go
    // to the last band instead of dividing by zero.
    return length == 0 ? bands - 1 : std::min(position / length, bands - 1);
  }
  int Column(Point point) const { return Band(point.x, cell_.width, cells_.width); }
  int Row(Point point) const { return Band(point.y, cell_.height, cells_.height); }

  Size cells_;
  Size cell_;
};

Bytes ToShares(const EngineVector<int>& counts, int total) {
  Bytes shares(counts.size());
  std::ranges::transform(counts, shares.begin(), [total](int count) {
    // The total spans the whole histogram, not one cell: 3 of 12 counts give 63.75 before
    // rounding. With nothing counted, the divisor of 1 makes the shares 0.
    return Round<uint8_t>(kFullShare * count / std::max(total, 1));
  });
  return shares;
}

/// The angle of a vector in bins, with `turn` added when it is negative.
double AngleInBins(Vec2 vector, double turn) {
  // For -90 degrees, a `turn` of a full circle leads to bin 27, but half a circle leads to bin 9,
  // the same as for +90, so opposite directions fall together.
  const double angle = std::atan2(vector.y, vector.x);
  return ToDegrees(angle < 0 ? angle + turn : angle) / kDegreesPerBin;
}

/// The vector from `middle` to the straight line through two different points.
Vec2 CalcPerpendicularToChord(Point first, Point middle, Point last) {
  const int dx = last.x - first.x;
  const int dy = last.y - first.y;
  // Twice the signed area of the triangle. For (0, 0), (5, 3) and (10, 0) it is -30, and the
  // result is (0, -3).
  const int cross = (first.y - middle.y) * (last.x - middle.x) - (first.x - middle.x) * (last.y - middle.y);
  const double squaredLength = Square(dx) + Square(dy);
  return {-cross * dy / squaredLength, cross * dx / squaredLength};
}

Bytes CalcCurvatureHistograms(const VeinChains& chains, Size cells) {
  const CellGrid grid(chains.size, cells);
  EngineVector<int> counts(cells.Area() * kFullTurnBins);
  int total = 0;
  for (const Segment& segment : chains.segments) {
    const auto& points = segment.point;
    // The reach is added to `i` because subtracting it from the unsigned size would wrap for a
    // short segment; fewer than 11 points add nothing.
    for (size_t i = kCurvatureReach; i + kCurvatureReach < points.size(); ++i) {
      const Point first = points[i - kCurvatureReach];
      const Point last = points[i + kCurvatureReach];
      if (first == last) continue;
      const Vec2 bend = CalcPerpendicularToChord(first, points[i], last);
      // A straight run has no direction of bend and stays out of the total too.
      if (bend.x == 0 && bend.y == 0) continue;
      // Rounding centres bin 0 on 0 degrees; just below a full circle it yields 36, which the
      // remainder brings back to 0.
      ++counts[grid.RowByRow(points[i]) * kFullTurnBins + Round(AngleInBins(bend, 2 * kPi)) % kFullTurnBins];
      ++total;
    }
  }
  return ToShares(counts, total);
}

Point Midpoint(Point a, Point b) {
  return {static_cast<uint8_t>((a.x + b.x + 1) / 2), static_cast<uint8_t>((a.y + b.y + 1) / 2)};
}

/// The second grid is `cells` on its side, so that the borders of the two do not coincide.
Bytes CalcSegmentDirectionHistograms(const VeinChains& chains, Size cells) {
  const CellGrid upright(chains.size, cells);
  const CellGrid lying(chains.size, {cells.height, cells.width});
  EngineVector<int> counts(cells.Area() * kFullTurnBins);
  int total = 0;
  for (const Segment& segment : chains.segments) {
    for (size_t i = kDirectionReach; i < segment.point.size(); ++i) {
      const Point first = segment.point[i - kDirectionReach];
      const Point last = segment.point[i];
      if (first == last) continue;
      const Vec2 step{static_cast<double>(last.x - first.x), static_cast<double>(last.y - first.y)};
      const int bin = Truncate(AngleInBins(step, kPi)) % kHalfTurnBins;
      const Point middle = Midpoint(first, last);
      // Both grids have the same number of cells, so they share slots of 36 bins, 18 for each
      // grid. With 2 by 3 cells, slot 1 pairs column 0, row 1 of the upright grid with row 0,
      // column 1 of the lying one.
      ++counts[upright.ColumnByColumn(middle) * kFullTurnBins + bin];
      ++counts[lying.RowByRow(middle) * kFullTurnBins + kHalfTurnBins + bin];
      // Raised once for the two counts, so the shares of either grid add up to about 255.
      ++total;
    }
  }
  return ToShares(counts, total);
}

IndexResult<Bytes> CalcPositionHistogram(const VeinChains& chains, Size cells) {
  if (!IsUsable(chains)) return IndexStatus::kInvalidArgument;
  const CellGrid grid(chains.size, cells);
  EngineVector<int> counts(cells.Area());
  int total = 0;
  for (const Segment& segment : chains.segments) {
    for (const Point point : segment.point) {
      ++counts[grid.RowByRow(point)];
      ++total;
    }
  }
  return ToShares(counts, total);
}

}  // namespace

IndexResult<Bytes> CalcCurvatureIndex(const VeinChains& chains) {
  if (!IsUsable(chains)) {
    std::fputs(kNoCurvatureText, stdout);
    return Refuse(kInvalidChainsText);
  }
  Bytes quadrants = CalcCurvatureHistograms(chains, {2, 2});
  // Clockwise, the bottom right comes before the bottom left.
  const auto bottomRight = quadrants.end() - kFullTurnBins;
  std::swap_ranges(bottomRight, quadrants.end(), bottomRight - kFullTurnBins);
  return quadrants;
}

IndexResult<Bytes> CalcSegmentDirectionIndex(const VeinChains& chains) {
  if (!IsUsable(chains)) return Refuse(kInvalidChainsText);
  return CalcSegmentDirectionHistograms(chains, {2, 3});
}

// Refuses without a message, unlike the curvature and direction functions; the result has 49
// bytes.
IndexResult<Bytes> CalcPositionIndex(const VeinChains& chains) {
  return CalcPositionHistogram(chains, {7, 7});
}

IndexResult<Bytes> CalcFineCurvatureIndex(const VeinChains& chains) {
  if (!IsUsable(chains)) return Refuse("N1CalcIndex_Curvature_F30: Invalid args\n");
  // 12 cells of 36 bins make 432 bytes, against 144 from `CalcCurvatureIndex`, and the cells stay
  // row by row.
  return CalcCurvatureHistograms(chains, {4, 3});
}

IndexResult<Bytes> CalcFineSegmentDirectionIndex(const VeinChains& chains) {
  if (!IsUsable(chains)) return Refuse("N1CalcIndex_Segdir_F30: Invalid args\n");
  return CalcSegmentDirectionHistograms(chains, {3, 4});
}

IndexResult<Bytes> CalcPositionHistogram9(const VeinChains& chains) {
  return CalcPositionHistogram(chains, {9, 9});
}

}  // namespace kel
