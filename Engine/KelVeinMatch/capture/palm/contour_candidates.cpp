#include "capture/palm/contour_candidates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <utility>

#include "base/numeric.h"
#include "imaging/histogram.h"

namespace kel {
namespace {

constexpr int kRadiusBins = 24;
using RadiusCounts = std::array<uint32_t, kRadiusBins>;
using RadiusHistogram = std::array<RadiusCounts, kContourDirections>;
using RadiusScores = std::array<double, kRadiusBins>;

/// What an edge point adds to its own direction; the two neighbouring directions get 1.
constexpr uint32_t kOwnVote = 4;

constexpr int kUpDirection = 3 * kContourDirections / 4;
constexpr int kKernelReach = 3;
using Kernel = std::array<double, 2 * kKernelReach + 1>;
constexpr Kernel kKernel{1, 2, 3, 3, 3, 2, 1};

/// The penalty for edge points further in, and how many times that it is straight up, toward the fingers.
constexpr double kPenaltyWeight = 0.3;
constexpr double kUpwardPenaltyGain = 6;

/// The grey-level step is taken between the half pixels this far inward and outward.
constexpr int kGradientReach = 3;
constexpr double kNoGradient = -1;

constexpr double kFirstFixedRadius = 0.8;
constexpr double kFixedRadiiPerUnit = 15;
constexpr int kFixedRadii = 7;
constexpr double kMinRadiusGap = 1e-5;

constexpr double kEllipseWeight = 0.2;
constexpr double kGradientWeight = 0.2;

double ToBins(double radius) { return (radius - kInnerRadius) * kRadiusBins / (kOuterRadius - kInnerRadius); }

double ToRadius(int bin) { return kInnerRadius + bin * (kOuterRadius - kInnerRadius) / kRadiusBins; }

PixelPosition NearestPixel(double x, double y) { return {Truncate(x + 0.5), Truncate(y + 0.5)}; }

RadiusHistogram CountEdgePoints(std::span<const PalmEdgePoint> points) {
  constexpr int kBinsPerDirection = kAngleBins / kContourDirections;
  RadiusHistogram histogram{};
  for (const PalmEdgePoint& point : points) {
    if (point.state != EdgeState::kLive) continue;
    const int bin = Truncate(ToBins(static_cast<double>(point.radius) / kRadiusScale));
    if (bin < 0 || bin >= kRadiusBins) continue;
    const int direction = (point.imageAngle + kBinsPerDirection / 2) / kBinsPerDirection;
    histogram[direction % kContourDirections][bin] += kOwnVote;
    ++histogram[(direction + 1) % kContourDirections][bin];
    ++histogram[(direction + kContourDirections - 1) % kContourDirections][bin];
  }
  return histogram;
}

double CalcMeanVotes(const RadiusHistogram& histogram) {
  uint32_t votes = 0;
  for (const RadiusCounts& counts : histogram) votes = std::accumulate(counts.begin(), counts.end(), votes);
  return votes > 0 ? static_cast<double>(votes) / kContourDirections : 1;
}

/// From -1 to 1: the votes around a radius, less a penalty for those well inside it. Toward the fingers the
/// outline is to stop at the first ridge, so votes just inside count less there and the penalty more.
RadiusScores BuildRadiusScores(const RadiusCounts& counts, int direction, double meanVotes) {
  constexpr double kQuarterTurn = kContourDirections / 4.0;
  const double awayFromUp = std::min(std::abs(direction - kUpDirection) / kQuarterTurn, 1.0);
  const double penaltyGain = kUpwardPenaltyGain - (kUpwardPenaltyGain - 1) * awayFromUp;
  Kernel kernel = kKernel;
  for (int tap = 0; tap < kKernelReach; ++tap) kernel[tap] *= awayFromUp;
  const double kernelSum = std::accumulate(kernel.begin(), kernel.end(), 0.0);
  for (double& tap : kernel) tap /= kernelSum;

  RadiusCounts cumulative = counts;
  CalcCumulative(cumulative);
  const double total = cumulative.back();
  RadiusScores scores;
  for (int bin = 0; bin < kRadiusBins; ++bin) {
    double votes = 0;
    for (int tap = 0; tap < std::ssize(kernel); ++tap) {
      votes += kernel[tap] * counts[std::clamp(bin - kKernelReach + tap, 0, kRadiusBins - 1)];
    }
    if (bin >= kKernelReach && total > 0) {
      votes -= Square(cumulative[bin - kKernelReach] / total) * kPenaltyWeight * penaltyGain * total;
    }
    scores[bin] = std::clamp(votes / (total / 2 + meanVotes / 2), -1.0, 1.0);
  }
  return scores;
}

double MeasureRadialStep(ImageView image, Vec2 centre, int x, int y) {
  const double distance = std::sqrt(Square(x - centre.x) + Square(y - centre.y));
  if (distance == 0) return 0;
  const double dx = kGradientReach * (x - centre.x) / distance;
  const double dy = kGradientReach * (y - centre.y) / distance;
  const PixelPosition outer = NearestPixel(x + dx, y + dy);
  const PixelPosition inner = NearestPixel(x - dx, y - dy);
  if (!image.Contains(outer.x, outer.y) || !image.Contains(inner.x, inner.y)) return kNoGradient;
  return std::abs(image(outer.x, outer.y) - image(inner.x, inner.y)) / double{kGreyLevels};
}

/// From 0 to 1: the size of the grey-level step along the ray from the ellipse centre, at the pixels of the
/// half image. A pixel too near the border to be measured takes the first value on its way to the centre: as
/// the map is completed in raster order, that is the completed value of a pixel before it and the measured
/// one of a pixel after it. Only a few pixels are ever read, so each is worked out when it is read.
class RadialGradient {
 public:
  RadialGradient(ImageView halfImage, const PalmEllipse& ellipse)
      : image_(halfImage), centre_{ellipse.centreX / kHalfFactor, ellipse.centreY / kHalfFactor} {}

  /// 0 outside the half image.
  double At(int x, int y) const { return image_.Contains(x, y) ? Completed(x, y) : 0; }

 private:
  double Completed(int x, int y) const {
    const double measured = MeasureRadialStep(image_, centre_, x, y);
    return measured >= 0 ? measured : Borrow(x, y);
  }

  double Borrow(int x, int y) const {
    const double distance = std::sqrt(Square(x - centre_.x) + Square(y - centre_.y));
    const Vec2 outward{(x - centre_.x) / distance, (y - centre_.y) / distance};
    for (int steps = 1; steps <= kGradientReach; ++steps) {
      const PixelPosition inner = NearestPixel(x - steps * outward.x, y - steps * outward.y);
      if (!image_.Contains(inner.x, inner.y)) continue;
      const bool before = inner.y < y || (inner.y == y && inner.x < x);
      // A completed value is never negative.
      if (before) return Completed(inner.x, inner.y);
      const double measured = MeasureRadialStep(image_, centre_, inner.x, inner.y);
      if (measured >= 0) return measured;
    }
    return 0;
  }

  ImageView image_;
  Vec2 centre_;
};

/// The extremes and the quartiles of a direction's votes, and the fixed radii.
EngineVector<double> ProposeRadii(RadiusCounts counts) {
  CalcCumulative(counts);
  const uint32_t total = counts.back();
  EngineVector<double> radii;
  if (total > 0) {
    for (const uint32_t votes : {1U, total, total / 4, 2 * total / 4, 3 * total / 4}) {
      radii.push_back(ToRadius(*FindLowerLevel(counts, votes)));
    }
  }
  for (int i = 0; i < kFixedRadii; ++i) radii.push_back(kFirstFixedRadius + i / kFixedRadiiPerUnit);
  return radii;
}

/// Thins out values, of which there is at least one, to the smallest and those above the widest gaps, rising.
EngineVector<double> SelectSpreadValues(EngineVector<double> values, size_t limit) {
  std::ranges::sort(values);
  const auto gapBelow = [&values](size_t i) { return values[i] - values[i - 1]; };
  EngineVector<size_t> byGap(values.size() - 1);
  std::iota(byGap.begin(), byGap.end(), 1);
  std::ranges::sort(byGap, {}, [&](size_t i) { return std::pair(-gapBelow(i), i); });

  EngineVector<double> chosen{values.front()};
  for (const size_t i : byGap) {
    if (chosen.size() == limit || gapBelow(i) < kMinRadiusGap) break;
    chosen.push_back(values[i]);
  }
  std::ranges::sort(chosen);
  return chosen;
}

/// The points of one direction, by elliptic radius.
class Spoke {
 public:
  Spoke(const PalmEllipse& ellipse, int direction) : centre_{ellipse.centreX, ellipse.centreY} {
    const double angle = direction * 2 * kPi / kContourDirections;
    const double unitRadius = EllipseFrame(ellipse).OfOffset(std::cos(angle), std::sin(angle)).Radius();
    toEllipse_ = {std::cos(angle) / unitRadius, std::sin(angle) / unitRadius};
  }

  Vec2 PointAt(double radius) const {
    return {centre_.x + radius * toEllipse_.x, centre_.y + radius * toEllipse_.y};
  }
  PixelPosition PixelAt(double radius) const { return NearestPixel(PointAt(radius).x, PointAt(radius).y); }

 private:
  Vec2 centre_;
  Vec2 toEllipse_;
};

EngineVector<double> ChooseRadii(const RadiusCounts& counts, const Spoke& spoke, ImageView handMask) {
  EngineVector<double> radii = ProposeRadii(counts);
  std::erase_if(radii, [&](double radius) {
    const auto [x, y] = spoke.PixelAt(radius);
    return !handMask.Contains(x, y) || handMask(x, y) == 0;
  });
  if (radii.empty()) radii.push_back(1);
  return SelectSpreadValues(std::move(radii), kMaxContourCandidates);
}

double CalcCandidateCost(double radius, PixelPosition pixel, const RadiusScores& scores,
                         const RadialGradient& gradient) {
  const double score = scores[std::clamp(Round(ToBins(radius)), 0, kRadiusBins - 1)];
  const double step = gradient.At(pixel.x / kHalfFactor, pixel.y / kHalfFactor);
  return kEllipseWeight * std::abs(radius - 1) - score - kGradientWeight * step;
}

}  // namespace

ContourCandidates BuildContourCandidates(const SegmentedHand& hand, const PalmEllipse& ellipse,
                                         std::span<const PalmEdgePoint> edgePoints) {
  const RadiusHistogram histogram = CountEdgePoints(edgePoints);
  const double meanVotes = CalcMeanVotes(histogram);
  const RadialGradient gradient(hand.halfImage, ellipse);

  ContourCandidates candidates;
  for (int direction = 0; direction < kContourDirections; ++direction) {
    const Spoke spoke(ellipse, direction);
    const RadiusScores scores = BuildRadiusScores(histogram[direction], direction, meanVotes);
    DirectionCandidates& entry = candidates[direction];
    for (const double radius : ChooseRadii(histogram[direction], spoke, hand.dilatedMask)) {
      entry.candidate[entry.count++] = {radius, spoke.PointAt(radius),
                                        CalcCandidateCost(radius, spoke.PixelAt(radius), scores, gradient)};
    }
  }
  return candidates;
}

}  // namespace kel
