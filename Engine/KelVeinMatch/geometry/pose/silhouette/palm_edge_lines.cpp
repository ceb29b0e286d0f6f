/*
 * Finds the palm's two sides as straight lines, and the axis halfway between them.
 * `FitPalmEdgeLines` picks a stretch of rows on each outline; `FitEdgeLine` then tries a line on
 * each short window of it and scores how well that line also passes the rows around the window.
 * Finger tips split a stretch, so that a window and its surroundings stay on one unbroken edge.
 * The best line is refitted to all its points, and `CrossAt` later measures the palm's width
 * between the two results.
 */
#include "geometry/pose/silhouette/palm_edge_lines.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <utility>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr double kSkippedShare = 0.2;  // The top of an edge belongs to a finger.
constexpr double kClosedFingersGapShare = 0.02;
constexpr int kMinFreeRows = 15;
constexpr int kWindowRadius = 3;
// Stands in for the extension's error when a window has no further points. It adds 1.5 · 1.5 =
// 2.25 to the score, so such a window loses to an equally straight one whose surroundings lie
// close to the line.
constexpr double kErrorWithoutPoints = 1.5;
constexpr double kExtensionWeight = 1.5;
constexpr double kOutlierDistance = 1;
constexpr size_t kMinRefitPoints = 3;

using RowSet = std::bitset<kPoseImageSize.height>;

/// The points that a line is fitted to, and the further ones that it should pass as well.
struct EdgeSample {
  EngineVector<Vec2> window;
  EngineVector<Vec2> extension;
};

/// The given fraction of the rows that follow the skipped ones.
RowRange ChooseStretch(const OutlineProfile& profile, int numerator, int denominator) {
  // For rows 100 to 199 and 3/4, 20 rows are skipped and 80 · 3 / 4 = 60 are kept: 120 to 179. The
  // product comes first, as 3 / 4 alone would be 0 in integers.
  const int skipped = Truncate(kSkippedShare * profile.rows.Count());
  const int first = profile.rows.first + skipped;
  return {first, first + (profile.rows.Count() - skipped) * numerator / denominator - 1};
}

bool AreFingersClosed(const HandOutline& outline, std::span<const HandGap> upperGaps) {
  double handArea = 0;
  for (const Vec2 nearPoint : outline.nearOutline.Points()) {
    const auto farPoint = outline.farEdge.At(Truncate(nearPoint.y));
    if (farPoint) handArea += std::abs(nearPoint.x - farPoint->x);
  }
  int gapArea = 0;
  for (const HandGap& gap : upperGaps) gapArea += gap.Area();
  // Without a row that has both edges there is no area to divide by, and the fingers count as
  // open. A gap area of 300 in a hand of 20000 is a share of 0.015: closed.
  return handArea >= 1 && gapArea / handArea < kClosedFingersGapShare;
}

/// The rows in which the edge jumps outwards because a finger begins there.
RowSet FindFingerTips(const OutlineProfile& profile, std::span<const HandGap> upperGaps) {
  RowSet tips;
  for (const HandGap& gap : upperGaps) {
    const PixelRun& top = gap.runs.front();
    const auto above = profile.At(top.row - 1);
    // With the background on the left, an edge at column 40 and a gap that starts at column 38 in
    // the next row mark that row: the gap reaches past the edge, so what follows below belongs to
    // another finger.
    if (above && (profile.facesLeft ? top.first <= above->x : top.last >= above->x)) tips[top.row] = true;
  }
  return tips;
}

/// The rows of the stretch around `row` that no finger tip separates from it. Empty when `row` is a tip.
RowRange UnbrokenRows(int row, RowRange stretch, const RowSet& tips) {
  // Starts out empty, so that `row` itself has to pass the test for tips before either end can
  // move. With a stretch of 100 to 160 and a tip at 120, row 130 gives 121 to 160.
  RowRange rows{row + 1, row - 1};
  while (rows.first > stretch.first && !tips[rows.first - 1]) --rows.first;
  while (rows.last < stretch.last && !tips[rows.last + 1]) ++rows.last;
  return rows;
}

/// One sample for each usable window, from the bottom up; without any, the whole stretch.
EngineVector<EdgeSample> CollectSamples(const OutlineProfile& profile, RowRange stretch, const RowSet& tips) {
  EngineVector<EdgeSample> samples;
  for (int row = stretch.last - kWindowRadius; row >= stretch.first + kWindowRadius; --row) {
    const RowRange window{row - kWindowRadius, row + kWindowRadius};
    const RowRange unbroken = UnbrokenRows(row, stretch, tips);
    if (!unbroken.Contains(window.first) || !unbroken.Contains(window.last)) continue;
    EdgeSample sample{profile.Points(window), profile.Points({window.last + 1, unbroken.last})};
    // `FitEdgeLine` gives up on the whole edge if one sample yields no line, so windows with fewer
    // than two points must not get that far.
    if (sample.window.size() < 2) continue;
    const auto above = profile.Points({unbroken.first, window.first - 1});
    sample.extension.insert(sample.extension.end(), above.rbegin(), above.rend());
    samples.push_back(std::move(sample));
  }
  // Keeps the result from being empty, which `FitEdgeLine` relies on when it takes the front
  // sample.
  if (samples.empty()) samples.push_back({profile.Points(stretch), {}});
  return samples;
}

template <typename Measure>
double MeanError(std::span<const Vec2> points, Measure measure) {
  if (points.empty()) return kErrorWithoutPoints;
  double sum = 0;
  for (const Vec2 point : points) sum += measure(point);
  return sum / static_cast<double>(points.size());
}

/// Lower is better. A line that cuts into the hand on its way up counts double.
double ScoreLine(const StraightLine& line, const EdgeSample& sample, bool facesLeft) {
  const auto distance = [&](Vec2 point) { return line.DistanceTo(point); };
  const auto weighted = [&](Vec2 point) {
    const double plain = distance(point);
    const auto foot = plain > kOutlierDistance ? FootOn(line, point) : std::nullopt;
    // The foot lies below an outer point only where the line leans into the hand on its way up.
    // For a vertical line both share a row, and nothing is doubled.
    const bool outside = foot && point.y < foot->y && (facesLeft ? point.x < foot->x : point.x > foot->x);
    return outside ? 2 * plain : plain;
  };
  return MeanError(sample.window, distance) + kExtensionWeight * MeanError(sample.extension, weighted);
}

std::optional<StraightLine> FitEdgeLine(const OutlineProfile& profile, RowRange stretch,
                                        std::span<const HandGap> upperGaps) {
  if (stretch.Count() < 1) return std::nullopt;
  const auto isOffSides = [](Vec2 point) { return point.x > 0 && point.x < kPoseImageSize.width - 1; };
  // Points in the image's outermost columns show where the image ends, not the hand. With fewer
  // than 15 others, the search extends up to row 1.
  if (std::ranges::count_if(profile.Points(stretch), isOffSides) < kMinFreeRows) stretch.first = 1;

  const auto samples = CollectSamples(profile, stretch, FindFingerTips(profile, upperGaps));
  const EdgeSample* best = &samples.front();
  std::optional<StraightLine> bestLine;
  double bestScore = 0;
  for (const EdgeSample& sample : samples) {
    const auto line = FitStraightLine(sample.window);
    if (!line) return std::nullopt;
    const double score = ScoreLine(*line, sample, profile.facesLeft);
    // Samples come from the bottom up, so of equal scores the lowest window wins.
    if (bestLine && score >= bestScore) continue;
    best = &sample;
    bestLine = line;
    bestScore = score;
  }

  auto points = best->window;
  points.insert(points.end(), best->extension.begin(), best->extension.end());
  const auto refitted = points.size() >= kMinRefitPoints ? FitStraightLine(points) : std::nullopt;
  // Both lines are scored on the same sample, and the refitted one must be strictly better to
  // replace the window's own.
  return refitted && ScoreLine(*refitted, *best, profile.facesLeft) < bestScore ? refitted : bestLine;
}

}  // namespace

PalmCrossing PalmEdgeLines::CrossAt(Vec2 point) const {
  const auto nearEnd = CrossAtRightAngles(axis, point, nearLine);
  const auto farEnd = CrossAtRightAngles(axis, point, farLine);
  // `nearEnd` means nothing here; callers have to look at the width first.
  if (!nearEnd || !farEnd) return {};
  return {*nearEnd, Length(*farEnd - *nearEnd)};
}

std::optional<PalmEdgeLines> FitPalmEdgeLines(const HandOutline& outline,
                                              std::span<const HandGap> upperGaps) {
  const RowRange nearRows = ChooseStretch(outline.nearOutline, 3, 4);
  // With closed fingers the far line may draw on more of the edge: of 80 rows left after skipping,
  // 53 instead of 40.
  const RowRange farRows = AreFingersClosed(outline, upperGaps) ? ChooseStretch(outline.farEdge, 2, 3)
                                                                : ChooseStretch(outline.farEdge, 1, 2);
  const auto nearLine = FitEdgeLine(outline.nearOutline, nearRows, upperGaps);
  const auto farLine = FitEdgeLine(outline.farEdge, farRows, upperGaps);
  if (!nearLine || !farLine) return std::nullopt;
  const auto axis = BisectLines(*nearLine, *farLine, 0.5);
  if (!axis) return std::nullopt;
  return PalmEdgeLines{*nearLine, *farLine, *axis};
}

}  // namespace kel
