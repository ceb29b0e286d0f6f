// How well the points of one record fall onto the lines of another, under a given mapping.
//
// The distance is the mean map distance of the matched points in the best window, in units of twice the line
// spacing: 0 is a perfect fit. Transforms are normalised and map the second record onto the first.
#pragma once

#include <optional>
#include <span>

#include "matching/block_window.h"
#include "matching/match_record.h"
#include "matching/transform.h"

namespace kel {

/// The distance of a pose under which too few points match.
inline constexpr double kUnmatchedDistance = 0.5;

struct PairDistance {
  double distance = kUnmatchedDistance;
  GridCell window;  ///< On the record whose points were mapped.
};

/// The search for the window of a pair distance, over every `stride`-th point of `record`.
WindowSearch DistanceWindowSearch(const MatchRecord& record, int stride);

/// The distance that the tally of a window stands for. It rises when fewer than two thirds as many points
/// matched as lie in the densest window of `pointRecord`. Inline, as the shift meters ask for one per
/// translation.
inline double WindowDistance(Tally window, int stride, const MatchRecord& pointRecord,
                             const MatchRecord& mapRecord) {
  const int64_t count = int64_t{window.count} * stride;
  int64_t sum = int64_t{window.sum} * stride;
  const int third = pointRecord.densestWindowCount / 3;
  const int twoThirds = 2 * pointRecord.densestWindowCount / 3;
  if (count <= third) return kUnmatchedDistance;
  if (count < twoThirds) sum = sum * twoThirds / count;
  return static_cast<double>(sum) / (2.0 * mapRecord.spacing * static_cast<double>(count));
}

/// Maps every point of `first` back into `second`. Empty when the transform has no usable inverse.
std::optional<PairDistance> CalcPairDistance(const MatchRecord& first, const MatchRecord& second,
                                             const AffineTransform& transform);

/// Maps every `stride`-th point of `second` into `first`. Empty when the transform has no fixed form.
std::optional<PairDistance> CalcPairDistanceSampled(const MatchRecord& first, const MatchRecord& second,
                                                    const AffineTransform& transform, int stride);

/// The same for a transform that is already in fixed pixel form.
PairDistance CalcFixedPairDistance(const MatchRecord& first, const MatchRecord& second,
                                   const FixedAffine& transform, int stride);

/// Measures many warps of one record's points against the lines of another: forward warps of the second
/// record, or inverse warps of the first. Both records must outlive it.
class WarpedPairMeter {
 public:
  WarpedPairMeter(const MatchRecord& pointRecord, const MatchRecord& mapRecord, int stride);

  PairDistance CalcWarpedPairDistance(const RadialWarp& warp);

 private:
  const MatchRecord& pointRecord_;
  const MatchRecord& mapRecord_;
  int stride_;
  PointWarper warper_;
};

}  // namespace kel
