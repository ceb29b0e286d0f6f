#include "matching/refinement.h"

#include <algorithm>

#include "matching/homography.h"

namespace kel {
namespace {

constexpr SourceFile kFile{74};

constexpr size_t kMinPoints = 9;
constexpr double kInitialCost = 1000;

/// The first and the smallest step as fractions of the largest.
constexpr double kFirstStep = 1.0 / 8;
constexpr double kSmallestStep = 1.0 / 128;

/// A map cell's distance with its central differences.
struct SlopeCell {
  uint16_t distance = 0;
  int16_t dx = 0;
  int16_t dy = 0;
};

Plane<SlopeCell> MakeGradientMap(const NearestPointMap& map) {
  Plane<SlopeCell> slopes(map.GetSize());
  const int lastColumn = map.Width() - 1;
  for (int y = 0; y < map.Height(); ++y) {
    const auto above = map.Row(std::max(y - 1, 0));
    const auto row = map.Row(y);
    const auto below = map.Row(std::min(y + 1, map.Height() - 1));
    const auto out = slopes.Row(y);
    for (int x = 0; x <= lastColumn; ++x) {
      const int left = row[std::max(x - 1, 0)].distance;
      const int right = row[std::min(x + 1, lastColumn)].distance;
      const int up = above[x].distance;
      const int down = below[x].distance;
      out[x].distance = row[x].distance;
      if (std::max({left, right, up, down, int{row[x].distance}}) == kExcludedDistance) continue;
      out[x].dx = static_cast<int16_t>(right - left);
      out[x].dy = static_cast<int16_t>(down - up);
    }
  }
  return slopes;
}

/// The normalised points of a window of `pointRecord` that a pixel transform brings near the other's lines.
EngineVector<RealPosition> CollectPoints(const MatchRecord& pointRecord, GridCell window,
                                         const MatchRecord& mapRecord, const AffineTransform& transform) {
  EngineVector<RealPosition> points;
  for (const MatchPoint& p : pointRecord.points) {
    if (WindowContains(window, kDistanceWindowSpan, p.cell.column, p.cell.row) &&
        mapRecord.FindNear(MapPointAffine(p.Position(), transform)) != nullptr) {
      points.push_back(Normalise(p.x, p.y, pointRecord.size));
    }
  }
  return points;
}

struct Cost {
  double value = 0;
  TransformGradient gradient{};
};

/// One direction of the cost: the mean distance of one record's points from the other's lines.
struct DirectedCost {
  DirectedCost(EngineVector<RealPosition> chosen, const MatchRecord& mapRecord)
      : points(std::move(chosen)),
        mapped(points.size()),
        slopes(MakeGradientMap(mapRecord.pointMap)),
        weight(1 / (2.0 * static_cast<double>(points.size()) * mapRecord.spacing)) {}

  /// Adds the cost of the points as they are mapped now.
  void AddTo(Cost& total) const {
    Cost sum;
    for (const MappedPoint& point : mapped) AddPoint(point, sum);
    total.value += sum.value * weight;
    for (size_t i = 0; i < sum.gradient.size(); ++i) total.gradient[i] += sum.gradient[i] * weight;
  }

  void AddPoint(const MappedPoint& point, Cost& sum) const {
    const double x = (point.position.x + 0.5) * slopes.Width();
    const double y = (point.position.y + 0.5) * slopes.Height();
    if (!(x >= 0 && x < slopes.Width() - 1 && y >= 0 && y < slopes.Height() - 1)) return;
    const int column = static_cast<int>(x);
    const int row = static_cast<int>(y);
    const SlopeCell* top = &slopes(column, row);
    const SlopeCell* bottom = &slopes(column, row + 1);
    if (std::max({top[0].distance, top[1].distance, bottom[0].distance, bottom[1].distance}) ==
        kExcludedDistance) {
      return;
    }
    const double fx = x - column;
    const double fy = y - row;
    const auto interpolate = [&](auto field) {
      return (1 - fy) * ((1 - fx) * top[0].*field + fx * top[1].*field) +
             fy * ((1 - fx) * bottom[0].*field + fx * bottom[1].*field);
    };
    sum.value += interpolate(&SlopeCell::distance);
    const double gx = interpolate(&SlopeCell::dx) * slopes.Width();
    const double gy = interpolate(&SlopeCell::dy) * slopes.Height();
    for (size_t i = 0; i < sum.gradient.size(); ++i)
      sum.gradient[i] += gx * point.rowX[i] + gy * point.rowY[i];
  }

  EngineVector<RealPosition> points;
  EngineVector<MappedPoint> mapped;
  Plane<SlopeCell> slopes;
  double weight;
};

/// The cost of both directions; empty for a transform that folds or mirrors the image.
std::optional<Cost> Evaluate(const MatchTransform& transform, DirectedCost& forward, DirectedCost& backward) {
  if (!(InvertHomographyPoints(backward.points, transform, backward.mapped).determinant > 0)) {
    return std::nullopt;
  }
  MapPointsHomography(forward.points, transform, forward.mapped);
  Cost cost;
  forward.AddTo(cost);
  backward.AddTo(cost);
  return cost;
}

/// Steepest descent whose step doubles after a success and halves after a failure.
Status Descend(DirectedCost& forward, DirectedCost& backward, double largestStep, const MatchParams& params,
               PoseHypothesis& hypothesis) {
  MatchTransform accepted = hypothesis.transform;
  MatchTransform trial = accepted;
  Cost best = {kInitialCost};
  double step = largestStep * kFirstStep;
  for (int round = 0; round < params.refineIterations && best.value >= params.refineTargetCost; ++round) {
    const auto cost = Evaluate(trial, forward, backward);
    const bool exhausted = step < largestStep * kSmallestStep;
    if (!cost && (round == 0 || exhausted)) return kFailed;
    if (cost && (round == 0 || cost->value < best.value)) {
      accepted = trial;
      best = *cost;
      step = std::min(2 * step, largestStep);
    } else if (exhausted) {
      break;
    } else {
      step /= 2;
    }
    for (size_t i = 0; i < best.gradient.size(); ++i) trial[i] = accepted[i] - step * best.gradient[i];
  }
  hypothesis.transform = accepted;
  hypothesis.distance = best.value;
  return kOk;
}

}  // namespace

Status RefineRegistration(const MatchRecord& first, const MatchRecord& second, PoseHypothesis& hypothesis,
                          const MatchParams& params, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const AffineTransform toFirst = AffineToPixel(second.size, first.size, AffinePart(hypothesis.transform));
  const auto toSecond = InvertAffine(toFirst);
  if (!toSecond) return kFailed;
  auto secondPoints = CollectPoints(second, hypothesis.windowCells.second, first, toFirst);
  auto firstPoints = CollectPoints(first, hypothesis.windowCells.first, second, *toSecond);
  if (secondPoints.size() < kMinPoints || firstPoints.size() < kMinPoints) return kFailed;

  DirectedCost forward(std::move(secondPoints), first);
  DirectedCost backward(std::move(firstPoints), second);
  // About one pixel in normalised units.
  const double largestStep =
      4.0 / (first.size.height + second.size.height + first.size.width + second.size.width);
  return Descend(forward, backward, largestStep, params, hypothesis);
}

}  // namespace kel
