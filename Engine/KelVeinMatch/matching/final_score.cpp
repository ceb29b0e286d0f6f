/*
 * Turns an aligned pair of records into one distance. Score carries the first record's points into
 * the second's image, builds one smoothed displacement field there, and measures both ways with
 * that same field. Each way fills a DirectionTally block by block; its Judge then picks a window
 * and sums up what lies in it, and Combine merges the two results with the coefficients of the
 * score model. The two entry points differ in how they make the mappings and in the model they
 * pass on, and both finish their checks before Score writes to the hypothesis.
 */
#include "matching/final_score.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "matching/direction_code.h"
#include "matching/displacement_field.h"
#include "matching/line_statistics.h"
#include "matching/pair_distance.h"

namespace kel {
namespace {

constexpr SourceFile kFile{73};

/// The mean angle difference is taken in these fractions of a code step.
constexpr uint32_t kAngleScale = 256;

/// Above this line weight a point's distance counts more, up to 1 + `kHeavyLineGain` times.
constexpr int kPlainLineWeight = 15;
constexpr double kHeavyLineGain = 8;

/// Outside every image.
constexpr PixelPosition kNowhere = {-1, -1};

using Positions = EngineVector<PixelPosition>;

/// Carries pixels of one record into the other's image, by a fixed transform or by a warp. Directions always
/// go through the transform, which for a warp is its affine part.
struct Mapping {
  FixedTransform transform{};
  // Not owned, so the warp must outlive the mapping. Null selects the fixed transform for
  // positions too.
  const RadialWarp* warp = nullptr;

  Positions Apply(Positions positions) const {
    if (warp == nullptr) {
      // A point that cannot be mapped keeps its place as `kNowhere`, because callers pair results
      // with the record's points by index.
      for (PixelPosition& p : positions) p = ApplyFixedTransform(p, transform).value_or(kNowhere);
      return positions;
    }
    EngineVector<Point> points(positions.size());
    std::ranges::transform(positions, points.begin(), [](PixelPosition p) {
      // The casts wrap a position outside the byte range, -1 to 255 for example. Such a point
      // stays in the batch only to keep the indices aligned, and its result is discarded below.
      return Point{static_cast<uint8_t>(p.x), static_cast<uint8_t>(p.y)};
    });
    points = ApplyRadialWarp(*warp, std::move(points));
    for (size_t i = 0; i < positions.size(); ++i) {
      // Tests the position from before the warp, which is still unwrapped here; `points` no longer
      // shows which entries were out of range.
      const bool isByte = Size{kPointRange, kPointRange}.Contains(positions[i].x, positions[i].y);
      positions[i] = isByte ? PixelPosition{points[i].x, points[i].y} : kNowhere;
    }
    return positions;
  }
};

/// What the points of one record, carried into the other, add up to.
struct DirectionScore {
  double distance = 0;
  GridCell window;
  Tally angles;
  LineStatistics lines;
};

/// Gathers the matched points of one direction.
class DirectionTally {
 public:
  // Both records are held by reference and must outlive the tally. Each point's `line` must be a
  // valid index into the point record's line weights, which set the size of `lines_`.
  DirectionTally(const MatchRecord& pointRecord, const MatchRecord& mapRecord, const Mapping& mapping,
                 int angleCap)
      : pointRecord_(pointRecord),
        mapRecord_(mapRecord),
        transform_(FixedToTransform(mapping.transform)),
        angleCap_(angleCap),
        lines_(pointRecord.lineWeights.size()) {}

  /// The direction is taken at `mapped` and the nearest line at `displaced`.
  void Add(const MatchPoint& point, PixelPosition mapped, PixelPosition displaced, int fieldSpread) {
    const SeedCell* near = mapRecord_.FindNear(displaced);
    // A point with no line near it adds to none of the three tallies, so its block merely shows a
    // lower count.
    if (near == nullptr) return;
    // The line statistics take the plain distance. Line weight and field spread enter only the
    // block tallies, and the spread is added after weighing, so a heavy line does not multiply it.
    lines_[point.line] += {1, near->distance};
    distances_[point.cell.Index()] += {1, WeighDistance(near->distance, point.line) + fieldSpread};
    const uint8_t nearestDirection = mapRecord_.points[near->index].direction;
    // Without a defined angle the point still counts for the distance, so a block may hold fewer
    // angles than distances.
    if (const auto angle =
            CalcAngleDifference(point.direction, transform_, mapped, nearestDirection, angleCap_)) {
      angles_[point.cell.Index()] += {1, static_cast<uint32_t>(*angle)};
    }
  }

  // The distances alone choose the window, and the angles are then summed over that same window.
  // The line statistics cover all matched points of the record, inside the window or not.
  DirectionScore Judge(GridCell anchor, int span) const {
    const BlockWindow window = SelectShiftedBlockWindow(
        distances_,
        {.span = span, .anchor = anchor, .pointCount = static_cast<int>(pointRecord_.points.size())});
    return {.distance = WindowDistance(window.tally, 1, pointRecord_, mapRecord_),
            .window = window.position,
            .angles = SumBlockWindow(angles_, window.position, span),
            .lines = CalcLineStatistics(lines_, mapRecord_.spacing)};
  }

 private:
  uint32_t WeighDistance(uint16_t distance, size_t line) const {
    const int excess = pointRecord_.lineWeights[line] - kPlainLineWeight;
    if (excess <= 0) return distance;
    // A weight of 135 has an excess of 120, so the factor is 120 * 8 / 240 + 1 = 5 and a distance
    // of 4 counts as 20. At weight 255 the factor reaches 9.
    return Round<uint32_t>((excess * kHeavyLineGain / (UINT8_MAX - kPlainLineWeight) + 1) * distance);
  }

  const MatchRecord& pointRecord_;
  const MatchRecord& mapRecord_;
  MatchTransform transform_;
  int angleCap_;
  BlockTally distances_{};
  BlockTally angles_{};
  EngineVector<Tally> lines_;
};

/// The field lives in the second record's image, so its points are displaced before they are mapped.
DirectionTally TallySecondOntoFirst(const MatchRecord& first, const MatchRecord& second,
                                    const Mapping& toFirst, const DisplacementField& field,
                                    const FieldValues& spread, int angleCap) {
  Positions mapped(second.points.size());
  std::ranges::transform(second.points, mapped.begin(), [&](const MatchPoint& p) {
    // The field leads from the mapped first record to the second, so this way it is subtracted: a
    // shift of (2, -1) takes (50, 60) to (48, 61). The lookup has no bounds check and needs the
    // points inside the second image.
    const Displacement shift = field[FieldIndex(second.size, p.x, p.y)];
    return PixelPosition{p.x - shift.dx, p.y - shift.dy};
  });
  mapped = toFirst.Apply(std::move(mapped));
  DirectionTally tally(second, first, toFirst, angleCap);
  for (size_t i = 0; i < mapped.size(); ++i) {
    const MatchPoint& p = second.points[i];
    // The spread is read at the point's own place in the second image, where the field lives, not
    // at its mapped place.
    tally.Add(p, mapped[i], mapped[i], spread[FieldIndex(second.size, p.x, p.y)]);
  }
  return tally;
}

/// The first record's points, already `mapped`, are displaced afterwards.
DirectionTally TallyFirstOntoSecond(const MatchRecord& first, const MatchRecord& second,
                                    const Mapping& toSecond, const Positions& mapped,
                                    const DisplacementField& field, const FieldValues& spread, int angleCap) {
  DirectionTally tally(first, second, toSecond, angleCap);
  for (size_t i = 0; i < mapped.size(); ++i) {
    const PixelPosition at = mapped[i];
    // The field has no cell outside the second image, so these points must go before the index is
    // formed. This also drops those marked `kNowhere`.
    if (!second.size.Contains(at.x, at.y)) continue;
    const int cell = FieldIndex(second.size, at.x, at.y);
    tally.Add(first.points[i], at, {at.x + field[cell].dx, at.y + field[cell].dy}, spread[cell]);
  }
  return tally;
}

// The mean is rounded to the nearest 256th of a code step: 3 angles with a sum of 2 give (1 + 512)
// / 3 = 171. The 64-bit factor keeps the product from wrapping in 32 bits.
double CalcAngleTerm(Tally angles, double distance, const ScoreModel& model) {
  // Without a single defined direction nothing speaks for the pair, so it gets the worst angle.
  const uint64_t mean = angles.count == 0
                            ? uint64_t{kAngleScale} * model.angleCap
                            : (angles.count / 2 + uint64_t{kAngleScale} * angles.sum) / angles.count;
  const auto angle = static_cast<double>(mean);
  return distance <= model.distanceThreshold ? angle * model.slopeLow - model.offsetLow
                                             : angle * model.slopeHigh - model.offsetHigh;
}

double Combine(const DirectionScore& a, const DirectionScore& b, double longLineShares,
               const ScoreModel& model) {
  const double distance = a.distance + b.distance;
  // Counts and sums are added before the mean is taken, so the direction with more defined angles
  // weighs more.
  Tally angles = a.angles;
  angles += b.angles;
  const double lineTerm = (a.lines.variance + b.lines.variance) / 2 * model.varianceWeight +
                          std::min(a.lines.meanSum, b.lines.meanSum) + model.meanOffset;
  // Shares that add up to 1 make the logarithm zero and leave `logOffset` alone. With a positive
  // coefficient, smaller sums raise the distance.
  return lineTerm * model.mWeight + model.mOffset + distance + CalcAngleTerm(angles, distance, model) +
         (model.logOffset - std::log(longLineShares) * model.logCoefficient);
}

void Score(const MatchRecord& first, const MatchRecord& second, const Mapping& toFirst,
           const Mapping& toSecond, const MatchParams& params, const ScoreModel& model,
           PoseHypothesis& hypothesis) {
  Positions mapped(first.points.size());
  std::ranges::transform(first.points, mapped.begin(), &MatchPoint::Position);
  mapped = toSecond.Apply(std::move(mapped));

  WeightedField votes = BuildDisplacementField(mapped, second, params.displacementRadius);
  // Works on the votes in place, so the spread and both tallies below see the smoothed field.
  SmoothDisplacementField(votes);
  const FieldValues spread = CalcDisplacementSpread(votes);

  WindowCells& windows = hypothesis.windowCells;
  // The windows found by the earlier distance steps serve as anchors. The results go into separate
  // fields, which leaves the anchors as they were.
  const DirectionScore ofSecond =
      TallySecondOntoFirst(first, second, toFirst, votes.field, spread, model.angleCap)
          .Judge(windows.second, params.windowSpan);
  const DirectionScore ofFirst =
      TallyFirstOntoSecond(first, second, toSecond, mapped, votes.field, spread, model.angleCap)
          .Judge(windows.first, params.windowSpan);
  windows.firstScore = ofFirst.window;
  windows.secondScore = ofSecond.window;
  hypothesis.displacementField = votes.field;
  // Replaces the earlier pair distance rather than adding to it, so distances from before and
  // after this call are on different scales.
  hypothesis.distance = Combine(ofSecond, ofFirst, first.longLineShare + second.longLineShare, model);
}

bool CanScore(const MatchParams& params) {
  return params.windowSpan >= 1 && params.displacementRadius >= 1 &&
         params.displacementRadius <= kMaxDisplacementRadius;
}

}  // namespace

Status CalcFinalMatchScore(const MatchRecord& first, const MatchRecord& second, PoseHypothesis& hypothesis,
                           const MatchParams& params, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const auto toFirst = MakeFixedTransform(TransformToPixel(second.size, first.size, hypothesis.transform));
  const auto toSecond = MakeInverseFixedTransform(second.size, first.size, hypothesis.transform);
  if (!toFirst || !toSecond || !CanScore(params)) return kFailed;
  Score(first, second, {*toFirst}, {*toSecond}, params, params.rigidScore, hypothesis);
  return kOk;
}

Status CalcWarpedMatchScore(const MatchRecord& first, const MatchRecord& second, const WarpPair& warp,
                            PoseHypothesis& hypothesis, const MatchParams& params, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  // The hypothesis's own transform is not read here. Positions go through the warps, and these
  // affine parts serve the directions.
  const auto toFirst = MakeFixedTransform(ToProjective(warp.forward.Affine()));
  const auto toSecond = MakeFixedTransform(ToProjective(warp.inverse.Affine()));
  if (!toFirst || !toSecond) return kFailed;
  if (!CanScore(params)) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  Score(first, second, {*toFirst, &warp.forward}, {*toSecond, &warp.inverse}, params, params.warpScore,
        hypothesis);
  return kOk;
}

}  // namespace kel
