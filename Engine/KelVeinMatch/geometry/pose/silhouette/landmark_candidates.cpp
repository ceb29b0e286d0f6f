#include "geometry/pose/silhouette/landmark_candidates.h"

#include <algorithm>

#include "base/numeric.h"
#include "geometry/pose/silhouette/outline_bend.h"
#include "geometry/profile_search.h"

namespace kel {
namespace {

constexpr int kCornerCount = kLastValleyCorner - kFirstValleyCorner + 1;

/// Where each valley corner is expected between the near outline (0) and the far edge (1).
constexpr std::array<double, kCornerCount> kCornerPlaces{0.21, 0.23, 0.49, 0.51, 0.77, 0.79};

/// The search for the base of an outer finger: an ellipse about the outer valley's corner, with semi-axes in
/// units of that corner's distance from the edge.
struct FingerBaseSearch {
  int outerSlot;
  int corner;  ///< 0 the left one, 1 the right one.
  double reach;
};

constexpr FingerBaseSearch kIndexBaseSearch{.outerSlot = 0, .corner = 0, .reach = 2.5};
constexpr FingerBaseSearch kLittleBaseSearch{.outerSlot = 2, .corner = 1, .reach = 3.5};
constexpr double kFingerBaseBreadth = 0.7;
constexpr int kMiddleSlot = 1;

constexpr int kWristBelowMainGap = 15;  // Rows.
constexpr int kDefaultWristRow = 100;
constexpr int kRowsAboveBend = 2;
constexpr double kWristReach = 40;

/// A band of the far edge, in thirtieths of the way from the little finger's base to the wrist.
struct EdgeBand {
  double from;
  double to;
};

constexpr double kBandSteps = 30;
constexpr EdgeBand kUpperBand{7, 13};
constexpr EdgeBand kLowerBand{17, 23};

/// The range of the truncated rows; it holds none without points.
RowRange RowsOf(std::span<const Vec2> points) {
  RowRange rows{.first = kPoseImageSize.height, .last = -1};
  for (const Vec2 point : points) UpdateMinMax(Truncate(point.y), rows.first, rows.last);
  return rows;
}

/// A valley corner as found, or else placed across the palm at the height that the other two suggest.
std::optional<Vec2> CornerOrEstimate(const HandOutline& outline, const FingerValleys& valleys, int slot,
                                     int corner) {
  if (const auto& found = valleys.corners[slot]) return (*found)[corner];
  const auto& one = valleys.corners[(slot + 1) % kZelFingerValleyCount];
  const auto& other = valleys.corners[(slot + 2) % kZelFingerValleyCount];
  if (!one || !other) return std::nullopt;
  const double y = slot == kMiddleSlot ? ((*one)[corner].y + (*other)[corner].y) / 2
                                       : std::max((*one)[corner].y, (*other)[corner].y);
  for (int row = Truncate(y); row > 0; --row) {
    const auto nearPoint = outline.nearOutline.At(row);
    const auto farPoint = outline.farEdge.At(row);
    if (!nearPoint || !farPoint) continue;
    return Vec2{nearPoint->x + (farPoint->x - nearPoint->x) * kCornerPlaces[2 * slot + corner], y};
  }
  return std::nullopt;
}

/// The edge's point in the nearest row that has one, the lower of two.
std::optional<Vec2> NearestInRows(const OutlineProfile& edge, int row) {
  for (int distance = 0; distance < edge.rows.Count(); ++distance) {
    if (const auto below = edge.At(row + distance)) return below;
    if (const auto above = edge.At(row - distance)) return above;
  }
  return std::nullopt;
}

/// The points of the edge, from the outer corner's row down, that continue the line of the two corners.
EngineVector<Vec2> PointsInLine(const OutlineProfile& edge, Vec2 outer, Vec2 middle, double reach) {
  const int row = Truncate(outer.y);
  const auto level = edge.rows.Contains(row) ? NearestInRows(edge, row) : std::nullopt;
  if (!level || middle == outer) return {};
  const double unit = std::max(Length(*level - outer), 1.0);
  const Vec2 along = (middle - outer) / Length(middle - outer);

  auto points = edge.Points({.first = row});
  std::erase_if(points, [&](Vec2 point) {
    return Square(DotN(along, point - outer) / (reach * unit)) +
               Square(Cross2(along, point - outer) / (kFingerBaseBreadth * unit)) >
           1;
  });
  return points;
}

EngineVector<Vec2> FindFingerBase(const HandOutline& outline, const OutlineProfile& edge,
                                  const FingerValleys& valleys, const FingerBaseSearch& search) {
  const auto outer = CornerOrEstimate(outline, valleys, search.outerSlot, search.corner);
  const auto middle = CornerOrEstimate(outline, valleys, kMiddleSlot, search.corner);
  if (!outer || !middle) return {};
  auto points = PointsInLine(edge, *outer, *middle, search.reach);
  if (!points.empty()) return points;

  for (const auto& corners : valleys.corners) {
    if (corners) points.insert(points.end(), corners->begin(), corners->end());
  }
  return edge.Points(RowsOf(points));
}

EngineVector<Vec2> FindWrist(const OutlineProfile& edge, std::optional<int> bendRow) {
  if (!bendRow) return edge.Points({.first = kDefaultWristRow});
  const auto bend = edge.At(edge.rows.Contains(*bendRow) ? *bendRow : edge.rows.last);
  if (!bend) return {};
  auto points = edge.Points({.first = *bendRow - kRowsAboveBend});
  std::erase_if(points, [&](Vec2 point) { return Length(point - *bend) > kWristReach; });
  return points;
}

/// An edge without a bend of its own borrows the row of the other's.
void FindWrists(const HandOutline& outline, int gapBottomRow, LandmarkCandidates& candidates) {
  const auto nearBend = FindStrongestBend(outline.nearLowerEdge, gapBottomRow + kWristBelowMainGap);
  const auto farBend = FindStrongestBend(outline.farEdge, gapBottomRow + kWristBelowMainGap);
  candidates[kWristNear] = FindWrist(outline.nearLowerEdge, nearBend ? nearBend : farBend);
  candidates[kWristFar] = FindWrist(outline.farEdge, farBend ? farBend : nearBend);
}

RowRange BandRows(RowRange base, RowRange wrist, const EdgeBand& band) {
  return {Truncate(base.first + (wrist.first - base.first) * band.from / kBandSteps),
          Truncate(base.last + (wrist.last - base.last) * band.to / kBandSteps + 0.5)};
}

/// The landmarks that are known only by the ones on both sides of them.
void FillStretches(const HandOutline& outline, int gapBottomRow, LandmarkCandidates& candidates) {
  if (!candidates[kWristNear].empty()) {
    candidates[kThumbBall] =
        outline.nearLowerEdge.Points({gapBottomRow, RowsOf(candidates[kWristNear]).last});
  }
  if (!candidates[kIndexBase].empty()) {
    candidates[kNearPalmEdge] =
        outline.nearOutline.Points({RowsOf(candidates[kIndexBase]).first, gapBottomRow});
  }
  if (!candidates[kLittleBase].empty() && !candidates[kWristFar].empty()) {
    const RowRange base = RowsOf(candidates[kLittleBase]);
    const RowRange wrist = RowsOf(candidates[kWristFar]);
    candidates[kFarEdgeUpper] = outline.farEdge.Points(BandRows(base, wrist, kUpperBand));
    candidates[kFarEdgeLower] = outline.farEdge.Points(BandRows(base, wrist, kLowerBand));
  }
}

}  // namespace

LandmarkCandidates FindLandmarkCandidates(const HandOutline& outline, const HandGap& mainGap,
                                          const FingerValleys& valleys) {
  LandmarkCandidates candidates;
  const int gapBottomRow = mainGap.LastRow() + 1;
  candidates[kThumbGap].push_back({mainGap.Bottom().x, static_cast<double>(gapBottomRow)});
  for (int corner = 0; corner < kCornerCount; ++corner) {
    const auto& valley = valleys.corners[corner / 2];
    if (valley) candidates[kFirstValleyCorner + corner].push_back((*valley)[corner % 2]);
  }
  candidates[kIndexBase] = FindFingerBase(outline, outline.nearOutline, valleys, kIndexBaseSearch);
  candidates[kLittleBase] = FindFingerBase(outline, outline.farEdge, valleys, kLittleBaseSearch);
  FindWrists(outline, gapBottomRow, candidates);
  FillStretches(outline, gapBottomRow, candidates);
  return candidates;
}

LandmarkCandidates UndistortCandidates(const LandmarkCandidates& candidates, const CameraModel& camera,
                                       const RadiusLimits& limits) {
  LandmarkCandidates ideal;
  for (int landmark = 0; landmark < kLandmarkCount; ++landmark) {
    for (const Vec2 point : candidates[landmark]) {
      if (point.x == 0 || point.x == kPoseImageSize.width - 1) continue;
      const auto undistorted = TryUndistortPoint(kPoseImageScale * point, limits, camera);
      if (undistorted) ideal[landmark].push_back(*undistorted / kPoseImageScale);
    }
  }
  return ideal;
}

}  // namespace kel
