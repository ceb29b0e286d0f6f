/*
 * Traces the dark seam of two touching fingers from the top of the image down, one window of
 * pixels per row, until the darkness ends or the walk reaches the height of the main gap's end on
 * the line. The grey and length limits come from the depth, the window from the palm's width at
 * that row. While the seam's bottom moves along, a tally records whether the windows met a gap,
 * the hand or other background. That tally and the open upper gaps then decide whether the seam is
 * convincing.
 */
#include "geometry/pose/silhouette/finger_seam.h"

#include <algorithm>

#include "base/numeric.h"

namespace kel {
namespace {

/// Grey levels fall with the square of the depth, and lengths in pixels with the depth.
struct SeamRules {
  double darkTimesSquaredDepth;
  double maxDarkLimit;
  double windowPercent;  ///< Half the window, of the palm's width.
  double rowsTimesDepth;
  double minRows;
  double maxRows;
};

// At a depth of 50 the strict dark limit is 111925 / 2500 = 44.8 and the wanted length 550 / 50 =
// 11 rows. The lenient search gets 96.8, cut to 80, and 19.8 rows.
constexpr SeamRules kStrictRules{111925, 60, 6, 550, 8, 20};
constexpr SeamRules kLenientRules{242000, 80, 9, 990, 18, 30};

constexpr double kMinDarkLimit = 30;
constexpr double kMaxWindowGrey = 2.6;  // Times the dark limit.
constexpr int kMinHalfWindow = 2;
constexpr double kDarkShareScale = 0.1;
constexpr int kMinSeamRows = 10;
constexpr int kHandRowsBeforeTouch = 2;

constexpr double kToleratedGapRowsTimesDepth = 330;
constexpr double kMinRowShareBesideGap = 0.8;
constexpr double kMinRowShare = 0.5;
constexpr double kMinDepthForRivalGap = 10;
constexpr double kRivalGapAreaTimesDepth = 1000;
constexpr double kRivalGapDistanceTimesDepth = 500;

/// The rows of a walk by what their windows met.
struct RowTally {
  int inGap = 0;
  int onHand = 0;
  int touching = 0;  ///< Other background, after the walk had entered the hand.
};

struct WindowGrey {
  int darkCount = 0;
  double darkColumn = 0;
  double mean = 0;
};

/// The part of a row's columns that lies in the image; it may be empty.
PixelRun Clipped(int first, int last, int row) {
  return {std::max(first, 0), std::min(last, kPoseImageSize.width - 1), row};
}

bool Holds(ImageView image, const PixelRun& window, uint8_t value) {
  for (int x = window.first; x <= window.last; ++x) {
    if (image(x, window.row) == value) return true;
  }
  return false;
}

// The mean covers the whole window, not just its dark pixels. An empty window has no dark pixel
// and so returns before the division by its length.
WindowGrey MeasureWindow(ImageView image, const PixelRun& window, double darkLimit) {
  int darkCount = 0;
  double columnSum = 0;
  double greySum = 0;
  for (int x = window.first; x <= window.last; ++x) {
    greySum += image(x, window.row);
    if (image(x, window.row) >= darkLimit) continue;
    ++darkCount;
    columnSum += x;
  }
  if (darkCount == 0) return {};
  return {darkCount, columnSum / darkCount, greySum / window.Length()};
}

/// The window, doubled on the sides that face the middle of the hand.
PixelRun WidenInwards(int x, int y, int halfWindow, int slot, int handSide) {
  const bool middle = slot == 1;
  const bool leftmost = (slot == 0) == (handSide == 0);
  return Clipped(x - (middle || !leftmost ? 2 : 1) * halfWindow,
                 x + (middle || leftmost ? 2 : 1) * halfWindow, y);
}

// A gap takes precedence over the hand. Background counts as touching only after more than two
// hand rows, so rows above the fingertips do no harm.
void CountRow(bool inGap, bool onHand, RowTally& rows) {
  if (inGap) {
    ++rows.inGap;
  } else if (onHand) {
    ++rows.onHand;
  } else if (rows.onHand > kHandRowsBeforeTouch || rows.touching > 0) {
    ++rows.touching;
  }
}

bool RunsBetweenFingers(const RowTally& rows, const SeamRules& rules, double depth) {
  const double wanted = std::clamp(rules.rowsTimesDepth / depth, rules.minRows, rules.maxRows);
  // Too many gap rows count in full, not just the excess. In a strict search at depth 50, 20 hand
  // rows, 3 touching and 6 in a gap give 17 > 11; a seventh gap row leaves 10, and the touching
  // rows then rule the seam out.
  const int gapPenalty = rows.inGap > kToleratedGapRowsTimesDepth / depth ? rows.inGap : 0;
  if (rows.onHand - rows.touching - gapPenalty > wanted) return true;
  if (rows.touching > 0) return false;
  return rows.onHand > (rows.inGap > 0 ? kMinRowShareBesideGap : kMinRowShare) * wanted;
}

bool EndsNearOpenGap(Vec2 bottom, std::span<const HandGap> gaps, double depth) {
  return depth >= kMinDepthForRivalGap && std::ranges::any_of(gaps, [&](const HandGap& gap) {
           return gap.Area() > kRivalGapAreaTimesDepth / depth &&
                  Length(gap.Bottom() - bottom) <= kRivalGapDistanceTimesDepth / depth;
         });
}

}  // namespace

std::optional<FingerSeam> FollowFingerSeam(const TracedHand& hand, ImageView valleyMap, int slot,
                                           const StraightLine& line, SeamSearch search) {
  const double depth = SearchDepth(hand.beams);
  const auto end = FootOn(line, hand.gaps.main.Bottom());
  if (line.a == 0 || !(depth > 0) || !end) return std::nullopt;
  const SeamRules& rules = search == SeamSearch::kStrict ? kStrictRules : kLenientRules;
  const double darkLimit =
      std::clamp(rules.darkTimesSquaredDepth / Square(depth), kMinDarkLimit, rules.maxDarkLimit);
  const int endRow = std::min(Truncate(end->y), kPoseImageSize.height);

  FingerSeam seam;
  RowTally rows;
  // The row count is updated when a row is completed, so the row that breaks off the walk is not
  // included.
  for (int y = 0; y < endRow; seam.rowCount = ++y) {
    const int x = line.ColumnAt(y);
    const double palmWidth = hand.lines.CrossAt(PixelPoint(x, y)).width;
    if (!(palmWidth > 0)) {
      seam.bottom = PixelPoint(-1, y);
      continue;
    }
    const int halfWindow =
        std::max<int>(kMinHalfWindow, Truncate<int16_t>(palmWidth * rules.windowPercent / 100));
    const PixelRun window = Clipped(x - halfWindow, x + halfWindow, y);
    const WindowGrey grey = MeasureWindow(hand.silhouette.image, window, darkLimit);
    if (grey.darkCount == 0) break;
    CountRow(Holds(valleyMap, window, kMaskSet),
             !Holds(hand.silhouette.mask, WidenInwards(x, y, halfWindow, slot, hand.outline.side), 0), rows);
    // This row is already in the tally, but it changes neither the bottom, the dark share nor the
    // row count.
    if (grey.mean > kMaxWindowGrey * darkLimit) break;
    seam.bottom = {grey.darkColumn, static_cast<double>(y)};
    seam.darkShare += grey.darkCount / palmWidth * kDarkShareScale;
  }
  if (seam.rowCount < kMinSeamRows) return std::nullopt;
  seam.convincing =
      RunsBetweenFingers(rows, rules, depth) && !EndsNearOpenGap(seam.bottom, hand.gaps.upper, depth);
  return seam;
}

}  // namespace kel
