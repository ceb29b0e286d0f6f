#include "geometry/pose/silhouette/crease.h"

#include <algorithm>

#include "base/numeric.h"
#include "geometry/grid_images.h"
#include "geometry/pose/silhouette/straight_line.h"

namespace kel {
namespace {

constexpr int kMaxGapRows = 20;

/// The rows below the gap in which a crease is sought, and the further ones in which the hand must go on.
constexpr double kNominalDepth = 55;
constexpr double kCreaseRows = 30;
constexpr double kFollowingRows = 25;

/// Grey levels fall with the depth: these are products of the two.
constexpr double kDarkTimesDepth = 4675;
constexpr double kBrightTimesDepth = 3300;
constexpr double kMinDarkLimit = 30;
constexpr double kMaxDarkLimit = 85;
constexpr double kMinEdgeStrength = 60;

constexpr int kMinHalfWidth = 2;
constexpr int kMaxHalfWidth = 5;
constexpr int kMinCreaseRows = 11;
constexpr int kMinLongCreaseRows = 19;
constexpr int kMaxClosedGapArea = 139;
constexpr double kClosedGapWidthBelow = 9;

struct MeanOfIntegers {
  int sum = 0;
  int count = 0;

  void Add(int value) {
    sum += value;
    ++count;
  }
  double Value() const { return static_cast<double>(sum) / count; }
};

/// What lies along the line below a gap.
struct CreaseScan {
  EngineVector<PixelRun> edgeRows;  ///< From the first to the last edge pixel, in consecutive rows.
  double lastColumn = 0;            ///< The mean of the edge pixels in the last of them.
  MeanOfIntegers leftGrey;
  MeanOfIntegers rightGrey;
  bool leftHand = false;
};

std::optional<StraightLine> FitInnerSide(const HandGap& gap, const std::optional<HandSpan>& bottomSpan) {
  const bool handIsLeft = !bottomSpan || bottomSpan->Centre() <= gap.Bottom().x;
  EngineVector<Vec2> points;
  for (const PixelRun& run : gap.runs) {
    points.push_back(PixelPoint(handIsLeft ? run.first : run.last, run.row));
  }
  return FitStraightLine(points);
}

bool IsDarkEdge(ImageView image, int x, int y, double darkLimit) {
  if (image(x, y) >= darkLimit) return false;
  return std::ranges::any_of(std::array{x - 1, x, x + 1}, [&](int column) {
    return image.Contains(column, y) && SobelMagnitude(image, column, y) >= kMinEdgeStrength;
  });
}

/// Adds a row to the crease; false when it has no edge pixel.
bool AddEdgeRow(ImageView image, const PixelRun& window, double darkLimit, CreaseScan& scan) {
  MeanOfIntegers column;
  PixelRun edge{.row = window.row};
  for (int x = window.first; x <= window.last; ++x) {
    if (!IsDarkEdge(image, x, window.row, darkLimit)) continue;
    if (column.count == 0) edge.first = x;
    edge.last = x;
    column.Add(x);
  }
  if (column.count == 0) return false;
  scan.edgeRows.push_back(edge);
  scan.lastColumn = column.Value();
  return true;
}

/// Adds up the grey on both sides of `centre`; false at the first background pixel.
bool AddFlanks(const HandSilhouette& silhouette, const PixelRun& window, int centre, CreaseScan& scan) {
  for (int x = window.first; x <= window.last; ++x) {
    if (silhouette.mask(x, window.row) == 0) return false;
    if (x != centre) (x < centre ? scan.leftGrey : scan.rightGrey).Add(silhouette.image(x, window.row));
  }
  return true;
}

/// Nothing when the line leaves the hand where the crease should be.
std::optional<CreaseScan> ScanBelowGap(const HandSilhouette& silhouette, const StraightLine& line,
                                       int lastRow, int halfWidth, double depth) {
  constexpr double kBottomRow = kPoseImageSize.height - 1;
  const double creaseEnd = std::min(lastRow + kCreaseRows * depth / kNominalDepth, kBottomRow);
  const double scanEnd = std::min(creaseEnd + kFollowingRows * depth / kNominalDepth, kBottomRow);
  const double darkLimit = std::clamp(kDarkTimesDepth / depth, kMinDarkLimit, kMaxDarkLimit);

  CreaseScan scan;
  for (int y = lastRow + 1; y < scanEnd; ++y) {
    const int centre = line.ColumnAt(y);
    const PixelRun window{std::max(centre - halfWidth, 0),
                          std::min(centre + halfWidth, kPoseImageSize.width - 1), y};
    if (!AddFlanks(silhouette, window, centre, scan)) {
      if (y <= creaseEnd) return std::nullopt;
      scan.leftHand = true;
      break;
    }
    if (y <= creaseEnd && !AddEdgeRow(silhouette.image, window, darkLimit, scan)) break;
  }
  return scan;
}

}  // namespace

std::optional<Crease> TestCrease(const HandSilhouette& silhouette, double depth, HandGap& gap) {
  if (gap.RowCount() > kMaxGapRows) return Crease{};
  const auto line = FitInnerSide(gap, silhouette.spans[gap.LastRow()]);
  if (!line || line->a == 0) return std::nullopt;
  if (!(depth > 0)) return Crease{};

  const double meanWidth = static_cast<double>(gap.Area()) / gap.RowCount();
  const int halfWidth = std::clamp(Truncate(meanWidth), kMinHalfWidth, kMaxHalfWidth);
  const auto scan = ScanBelowGap(silhouette, *line, gap.LastRow(), halfWidth, depth);
  if (!scan || std::ssize(scan->edgeRows) < kMinCreaseRows) return Crease{};
  if (scan->leftGrey.count == 0 || scan->rightGrey.count == 0) return Crease{};

  Crease crease{HandClass::kCrease, PixelPoint(Round(scan->lastColumn), scan->edgeRows.back().row)};
  if (scan->leftHand) return crease;
  const bool brightFlanks =
      std::min(scan->leftGrey.Value(), scan->rightGrey.Value()) > kBrightTimesDepth / depth;
  const bool smallGap = gap.Area() <= kMaxClosedGapArea && meanWidth < kClosedGapWidthBelow;
  if (std::ssize(scan->edgeRows) >= kMinLongCreaseRows && brightFlanks && smallGap) {
    crease.handClass = HandClass::kLongCrease;
  }
  gap.runs.insert(gap.runs.end(), scan->edgeRows.begin(), scan->edgeRows.end());
  return crease;
}

}  // namespace kel
