/*
 * Decides whether a fitted hand pose has to be fitted again and, if so, changes the candidates and
 * pairing rules for that next fit. Both profiles of the outline are first freed of lens
 * distortion, because the fitted landmarks are compared with them in ideal coordinates. Each
 * landmark tested is then placed by the hand mask and by its distance to the nearest profile
 * point. If one of the three edge landmarks is astray, the pose decides on the remedy, the
 * candidate lists grow upwards, and the wrist gates are set last.
 */
#include "geometry/pose/edge_refinement.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/numeric.h"

namespace kel {
namespace {

/// Distances in reduced pixels.
constexpr int kUnknownDistance = 1000;
constexpr int kStrayDistance = 3;
constexpr int kDeepInsideDistance = 4;
constexpr double kDefaultEdgeMiss = 5;
// Rows to search further up for each reduced pixel of miss.
constexpr double kReachPerEdgeMiss = 3;
constexpr double kNarrowWristGate = 5;

/// Ideal points beyond this are not looked up.
constexpr int kViewReachX = 110;
constexpr int kViewReachY = 90;

/// Translations in millimetres.
constexpr double kDistantShiftZ = 5;
constexpr double kLowShiftY = 15;

// Rounds towards zero, so −0.9 and 0.9 both become 0.
Vec2 Truncated(Vec2 point) { return {std::trunc(point.x), std::trunc(point.y)}; }

/// Two profiles as whole ideal points in reduced pixels.
struct IdealOutline {
  EngineVector<Vec2> gapInner;
  EngineVector<Vec2> far;
};

// Undistortion works at the camera's full scale, hence the multiplication before it and the
// division after. Points outside the image's width or without an ideal position are dropped, so
// indices do not match those of the profile.
EngineVector<Vec2> ToIdeal(std::span<const Vec2> profile, const HandPoseContext& context) {
  EngineVector<Vec2> points;
  points.reserve(profile.size());
  for (const Vec2 point : profile) {
    if (!(point.x >= 0 && point.x < kPoseImageSize.width)) continue;
    const auto ideal = TryUndistortPoint(kPoseImageScale * point, context.limits, context.camera);
    if (ideal) points.push_back(Truncated(*ideal / kPoseImageScale));
  }
  return points;
}

/// Where the fit put a landmark, seen against the silhouette.
struct Placement {
  // The defaults describe a landmark that could not be looked up, and they make it count as stray.
  // A landmark on the hand is never stray, and one beside it only from a distance of 3.
  bool onHand = false;
  int outlineDistance = kUnknownDistance;

  bool IsStray() const { return !onHand && outlineDistance >= kStrayDistance; }
  bool IsDeepInside() const { return onHand && outlineDistance > kDeepInsideDistance; }
};

int NearestDistance(Vec2 point, std::span<const Vec2> profile) {
  // The start value is also the answer for a profile without points, so that an empty one yields
  // `kUnknownDistance`.
  double least = Square(kUnknownDistance);
  for (const Vec2 other : profile) least = std::min(least, SquaredNorm(other - point));
  return Truncate(std::sqrt(least));
}

Placement Place(Vec2 landmark, const IdealOutline& outline, const HandPoseContext& context) {
  const Vec2 whole = Truncated(landmark);
  // Written as a negated range test so that a NaN coordinate also ends here.
  if (!(whole.x >= -kViewReachX && whole.x < kViewReachX && whole.y >= -kViewReachY &&
        whole.y < kViewReachY)) {
    return {};
  }
  // The mask shows the hand as the lens distorts it, so the landmark is distorted for this lookup
  // only; the distances use its ideal position.
  const Vec2 pixel = DistortPoint(kPoseImageScale * landmark, context.camera) / kPoseImageScale;
  const int x = Truncate(pixel.x);
  const int y = Truncate(pixel.y);
  return {context.handMask.Contains(x, y) && context.handMask(x, y) != 0,
          std::min(NearestDistance(whole, outline.gapInner), NearestDistance(whole, outline.far))};
}

/// Bounds included. The default is that of a list without points.
struct IdealRows {
  static constexpr double kBelowEveryRow = 1000000;

  double top = kBelowEveryRow;
  double bottom = -1;
};

IdealRows RowsOf(std::span<const Vec2> points) {
  if (points.empty()) return {};
  const auto [highest, lowest] = std::ranges::minmax(points, {}, &Vec2::y);
  return {std::trunc(highest.y), std::trunc(lowest.y)};
}

// Does not look for points that are in the list already, so one may be added twice.
void AppendRows(std::span<const Vec2> profile, IdealRows rows, EngineVector<Vec2>& list) {
  for (const Vec2 point : profile) {
    if (point.y >= rows.top && point.y <= rows.bottom) list.push_back(point);
  }
}

/// The further the far edge is missed, the higher up its landmarks and the wrist's are sought.
void ExtendUpwards(const IdealOutline& outline, Placement upper, Placement lower,
                   LandmarkCandidates& candidates) {
  // Misses of 4 and 7 average 5.5 and raise the top by 16.5 rows; if either is unknown, the
  // default of 5 raises it by 15.
  const bool known = upper.outlineDistance != kUnknownDistance && lower.outlineDistance != kUnknownDistance;
  const double miss = known ? (upper.outlineDistance + lower.outlineDistance) / 2.0 : kDefaultEdgeMiss;
  for (const Landmark landmark : {kFarEdgeUpper, kFarEdgeLower, kWristFar, kWristNear}) {
    // Taken once before anything is appended. The bottom stays, and an empty list still matches no
    // row, because its top remains far below its bottom.
    IdealRows rows = RowsOf(candidates[landmark]);
    rows.top -= kReachPerEdgeMiss * miss;
    AppendRows(landmark == kWristNear ? outline.gapInner : outline.far, rows, candidates[landmark]);
  }
}

// Replaces the wrist's candidates by profile points from the higher of the two tops to the higher
// of the two bottoms: rows 10 to 30 above and 40 to 60 at the wrist give 10 to 30. Both ranges
// must be read before the list is cleared.
void SeekAnchor(Landmark wrist, Landmark above, std::span<const Vec2> profile,
                LandmarkCandidates& candidates) {
  const IdealRows a = RowsOf(candidates[above]);
  const IdealRows b = RowsOf(candidates[wrist]);
  candidates[wrist].clear();
  AppendRows(profile, {std::min(a.top, b.top), std::min(a.bottom, b.bottom)}, candidates[wrist]);
}

// The wrist's position matters only for a hand shifted more than 5 mm along z. Otherwise the shift
// along y decides: 20 mm leaves the fit as it is, 10 mm asks for the anchors.
EdgeRemedy ChooseRemedy(const PoseParameters& pose, bool wristIsInside) {
  if (pose[kShiftZ] > kDistantShiftZ) return wristIsInside ? EdgeRemedy::kRefitAnchors : EdgeRemedy::kRefit;
  return pose[kShiftY] > kLowShiftY ? EdgeRemedy::kNone : EdgeRemedy::kRefitAnchors;
}

}  // namespace

EdgeRemedy RefineFingerLandmarks(const HandPoseContext& context, const FittedHand& hand,
                                 LandmarkCandidates& candidates, PairingRules& rules) {
  const IdealOutline outline{ToIdeal(context.gapInnerEdge, context), ToIdeal(context.farEdge, context)};
  const auto place = [&](Landmark landmark) { return Place(hand.landmarks[landmark], outline, context); };
  const Placement thumbBall = place(kThumbBall);
  const Placement upper = place(kFarEdgeUpper);
  const Placement lower = place(kFarEdgeLower);
  if (!thumbBall.IsStray() && !upper.IsStray() && !lower.IsStray()) return EdgeRemedy::kNone;

  // Set before the remedy is known, so it stays set even if the answer is `kNone`.
  rules.stressEdges = true;
  const EdgeRemedy remedy =
      ChooseRemedy(hand.pose, place(kWristFar).IsDeepInside() || place(kWristNear).IsDeepInside());
  if (remedy == EdgeRemedy::kNone) return remedy;
  // Must precede `SeekAnchor`, which derives its rows from the lists extended here.
  ExtendUpwards(outline, upper, lower, candidates);

  const double gateByThumb = thumbBall.IsStray() ? kNarrowWristGate : kWideWristGate;
  // The far edge narrows a gate only when both of its landmarks are stray.
  const double gateByFarEdge = upper.IsStray() && lower.IsStray() ? kNarrowWristGate : kWideWristGate;
  if (remedy == EdgeRemedy::kRefit) {
    rules.nearWristGate = gateByThumb;
    rules.farWristGate = gateByFarEdge;
  } else {
    // Each anchor is gated by the edge opposite to it.
    rules.nearWristGate = gateByFarEdge;
    rules.farWristGate = gateByThumb;
    SeekAnchor(kWristFar, kFarEdgeLower, outline.far, candidates);
    SeekAnchor(kWristNear, kThumbBall, outline.gapInner, candidates);
  }
  return remedy;
}

}  // namespace kel
