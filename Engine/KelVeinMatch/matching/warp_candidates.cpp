/*
 * Collects the warps worth trying for a pair of records. `BuildCandidateWarps` starts from affine
 * seeds, then matches key points and hands the correspondences to `AddFits`, first all together
 * and then window by window over the source's grid. Accepted warps gather in one list, which also
 * serves to recognise control points that were fitted before.
 */
#include "matching/warp_candidates.h"

#include <algorithm>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr int kSourceSelectionStep = 4;
constexpr int kTargetSelectionStep = 1;
constexpr double kKeepFraction = 0.34;
constexpr int kMaxDisplacement = 13;

/// The side, in cells, of the windows whose correspondences get a warp of their own.
constexpr int kLocalSpan = 5;

KeyPointSet DescribeKeyPoints(const MatchRecord& record, int selectionStep) {
  KeyPointSet keyPoints = BuildKeyPoints(record, selectionStep);
  BuildShapeDescriptors(keyPoints);
  return keyPoints;
}

// Works on a copy, so the full set stays whole for the next window. Only the source point decides;
// the target may lie anywhere.
Correspondences SelectCorrespondencesInWindow(Correspondences correspondences, const Box& region,
                                              GridCell window) {
  std::erase_if(correspondences, [&](Correspondence c) {
    return !WindowContains(window, kLocalSpan, GridColumn(region, c.source.x), GridRow(region, c.source.y));
  });
  return correspondences;
}

/// Adds the fit to the correspondences, and a second one without those that the first moves far.
void AddFits(Correspondences correspondences, WarpCandidates& candidates) {
  const auto warp = FitAndAddWarpCandidate(correspondences, candidates);
  // Empty means that a candidate already has these control points, so the second round is skipped
  // too.
  if (!warp) return;
  DropDisplacedCorrespondences(*warp, kMaxDisplacement, correspondences);
  FitAndAddWarpCandidate(correspondences, candidates);
}

}  // namespace

std::optional<RadialWarp> FitAndAddWarpCandidate(const Correspondences& correspondences,
                                                 WarpCandidates& candidates) {
  EngineVector<ControlPoint> points(correspondences.size());
  std::ranges::transform(correspondences, points.begin(), [](Correspondence c) {
    return ControlPoint{ToReal(c.source), ToReal(c.target)};
  });
  const auto repeats = [&](const RadialWarp& other) {
    // Compares in order, which is enough because both filters keep the order of the
    // correspondences.
    return std::ranges::equal(other.ControlPoints(), points);
  };
  if (std::ranges::any_of(candidates, repeats)) return std::nullopt;
  const RadialWarp warp = FitRadialWarp(points).value_or(RadialWarp{});
  // A warp from too few points or an implausible one is not stored but still returned, so that
  // `AddFits` can thin out the set and try again.
  if (points.size() >= kMinWarpPoints && IsPlausibleWarp(warp)) candidates.push_back(warp);
  return warp;
}

void DropDisplacedCorrespondences(const RadialWarp& warp, int limit, Correspondences& correspondences) {
  EngineVector<Point> moved(correspondences.size());
  std::ranges::transform(correspondences, moved.begin(), &Correspondence::source);
  moved = ApplyRadialWarp(warp, std::move(moved));
  size_t kept = 0;
  for (size_t i = 0; i < moved.size(); ++i) {
    const Point from = correspondences[i].source;
    // Measures how far the warp moves the source point, not how well it meets the target. With a
    // limit of 13, a move of (5, 12) gives 169 and stays, while (6, 12) gives 180 and goes.
    if (Square(moved[i].x - from.x) + Square(moved[i].y - from.y) <= Square(limit)) {
      correspondences[kept++] = correspondences[i];
    }
  }
  correspondences.resize(kept);
}

std::optional<WarpCandidates> BuildCandidateWarps(const MatchRecord& source, const MatchRecord& target,
                                                  std::span<const AffineTransform> seeds,
                                                  ErrorRecord& error) {
  WarpCandidates candidates;
  for (const AffineTransform& seed : seeds) {
    const RadialWarp warp = RadialWarpFromAffine(seed);
    if (IsPlausibleWarp(warp)) candidates.push_back(warp);
  }
  const auto all = MatchLineKeyPoints(DescribeKeyPoints(source, kSourceSelectionStep),
                                      DescribeKeyPoints(target, kTargetSelectionStep), kKeepFraction, error);
  // A failed match gives up the warps from the seeds as well.
  if (!all) return kFailed;
  AddFits(*all, candidates);
  // Windows advance by one cell and so overlap; the last starts at `kGridSide` − 5, which ends it
  // at the edge of the grid.
  for (uint8_t row = 0; row <= kGridSide - kLocalSpan; ++row) {
    for (uint8_t column = 0; column <= kGridSide - kLocalSpan; ++column) {
      AddFits(SelectCorrespondencesInWindow(*all, source.region, {column, row}), candidates);
    }
  }
  return candidates;
}

}  // namespace kel
