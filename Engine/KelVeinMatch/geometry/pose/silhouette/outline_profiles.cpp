/*
 * Turns a silhouette and its main gap into edges with at most one column per row.
 * BuildOutlineProfiles first decides from the hand's mean centre on which side the thumb lies, and
 * that choice settles which end of the spans and of the gap's runs belongs to which edge. There is
 * no outline when no row has a span or when the hand sits too far to one side.
 */
#include "geometry/pose/silhouette/outline_profiles.h"

#include <algorithm>

#include "base/numeric.h"
#include "geometry/profile_search.h"

namespace kel {
namespace {

constexpr int kMinNearEdgeRows = 15;
constexpr int kMinFarEdgeRows = 30;
constexpr int kMedianPercent = 50;
constexpr int kMedianBins = 4;
constexpr int kLeftmostMiddle = 48;
constexpr int kRightmostMiddle = 112;

std::optional<int> MeanSpanCentre(const HandSilhouette& silhouette) {
  int sum = 0;
  int count = 0;
  for (const auto& span : silhouette.spans) {
    if (!span) continue;
    sum += (span->left + span->right) / 2;
    ++count;
  }
  if (count == 0) return std::nullopt;
  return sum / count;
}

OutlineProfile SpanProfile(const HandSilhouette& silhouette, RowRange rows, bool facesLeft) {
  OutlineProfile profile{rows, facesLeft};
  for (int y = rows.first; y <= rows.last; ++y) {
    // Where the hand reaches the image's side, the span holds that side's column instead of a real
    // edge; UndistortCandidates drops such points later.
    if (const auto& span = silhouette.spans[y]) profile.columns[y] = facesLeft ? span->left : span->right;
  }
  return profile;
}

OutlineProfile GapProfile(const HandGap& gap, bool facesLeft) {
  OutlineProfile profile{{gap.FirstRow(), gap.LastRow()}, facesLeft};
  for (const PixelRun& run : gap.runs) profile.columns[run.row] = facesLeft ? run.last : run.first;
  return profile;
}

/// The coarse median column of an edge of at least `minRows` rows; 0 for any other.
int MedianColumn(const OutlineProfile& profile, int minRows) {
  EngineVector<double> columns;
  for (const Vec2 point : profile.Points()) columns.push_back(point.x);
  if (std::ssize(columns) < minRows) return 0;
  return Truncate(ProfilePercentile(columns, 0, kMedianPercent, kMedianBins));
}

bool IsCentred(const HandOutline& outline) {
  const int nearColumn = MedianColumn(outline.nearLowerEdge, kMinNearEdgeRows);
  const int farColumn = MedianColumn(outline.farEdge, kMinFarEdgeRows);
  // MedianColumn gives 0 for an edge with too few rows, which refuses the outline here. Medians of
  // 30 and 121 have their middle at 75 and pass; 20 and 70 have it at 45 and do not.
  if (nearColumn < 1 || farColumn < 1) return false;
  const int middle = (nearColumn + farColumn) / 2;
  return middle >= kLeftmostMiddle && middle <= kRightmostMiddle;
}

}  // namespace

std::optional<Vec2> OutlineProfile::At(int row) const {
  // The row must be tested before it indexes the columns.
  if (!rows.Contains(row)) return std::nullopt;
  const auto& column = columns[row];
  if (!column) return std::nullopt;
  return PixelPoint(*column, row);
}

EngineVector<Vec2> OutlineProfile::Points(RowRange range) const {
  EngineVector<Vec2> points;
  for (int row = std::max(range.first, rows.first); row <= std::min(range.last, rows.last); ++row) {
    if (const auto point = At(row)) points.push_back(*point);
  }
  return points;
}

std::optional<HandOutline> BuildOutlineProfiles(const HandSilhouette& silhouette, const HandGap& mainGap) {
  const auto middle = MeanSpanCentre(silhouette);
  if (!middle) return std::nullopt;
  // A mean centre of 80 with the gap's bottom at 60 puts the thumb on the left, side 0.
  const bool thumbLeft = *middle >= mainGap.Bottom().x;

  HandOutline outline{.side = thumbLeft ? 0 : 1,
                      .gapInner = GapProfile(mainGap, thumbLeft),
                      .gapOuter = GapProfile(mainGap, !thumbLeft),
                      .nearLowerEdge = SpanProfile(silhouette, {.first = mainGap.FirstRow()}, thumbLeft),
                      .nearOutline = SpanProfile(silhouette, {.last = mainGap.LastRow()}, thumbLeft),
                      .farEdge = SpanProfile(silhouette, {}, !thumbLeft)};
  for (const PixelRun& run : mainGap.runs) {
    // Along the gap the near outline follows the gap's palm side; without this it would run down
    // the outside of the thumb. Rows above the gap keep the span's column.
    outline.nearOutline.columns[run.row] = outline.gapInner.columns[run.row];
  }
  if (!IsCentred(outline)) return std::nullopt;
  return outline;
}

}  // namespace kel
