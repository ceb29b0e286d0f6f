#include "matching/refinement.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "matching/homography.h"

namespace kel {
namespace {

constexpr SourceFile kFile{74};

constexpr size_t kMinPoints = 9;
constexpr double kInitialCost = 1000;

/// The first and the smallest step as fractions of the largest.
constexpr double kFirstStep = 1.0 / 8;
constexpr double kSmallestStep = 1.0 / 128;

/// The points are mapped with their derivatives this many at a time, which keeps them on the stack.
constexpr size_t kBatchSize = 32;

/// The central differences of the map distances at one cell.
struct Slope {
  int16_t dx = 0;
  int16_t dy = 0;
};

Plane<Slope> MakeGradientMap(const NearestPointMap& map) {
  Plane<Slope> slopes(map.GetSize());
  const int lastColumn = map.Width() - 1;
  for (int y = 0; y < map.Height(); ++y) {
    const auto above = map.Row(std::max(y - 1, 0));
    const auto row = map.Row(y);
    const auto below = map.Row(std::min(y + 1, map.Height() - 1));
    const auto slopeAt = [&](int x, int left, int right) {
      const bool excluded = std::max({row[left].distance, row[x].distance, row[right].distance,
                                      above[x].distance, below[x].distance}) == kExcludedDistance;
      const int keep = excluded ? 0 : 1;
      return Slope{static_cast<int16_t>(keep * (row[right].distance - row[left].distance)),
                   static_cast<int16_t>(keep * (below[x].distance - above[x].distance))};
    };
    const auto out = slopes.Row(y);
    out[0] = slopeAt(0, 0, std::min(1, lastColumn));
    for (int x = 1; x < lastColumn; ++x) out[x] = slopeAt(x, x - 1, x + 1);
    out[lastColumn] = slopeAt(lastColumn, std::max(lastColumn - 1, 0), lastColumn);
  }
  return slopes;
}

/// A place between four map cells.
struct Footing {
  int column = 0;  ///< Of the top left cell.
  int row = 0;
  double fx = 0;
  double fy = 0;

  template <typename Cell, typename Value>
  double Interpolate(const Plane<Cell>& plane, Value Cell::*field) const {
    const Cell* top = &plane(column, row);
    const Cell* bottom = &plane(column, row + 1);
    return (1 - fy) * ((1 - fx) * top[0].*field + fx * top[1].*field) +
           fy * ((1 - fx) * bottom[0].*field + fx * bottom[1].*field);
  }
};

/// Empty unless four cells outside the excluded area surround the normalised position.
inline std::optional<Footing> FindFooting(const NearestPointMap& map, Vec2 position) {
  const double x = (position.x + 0.5) * map.Width();
  const double y = (position.y + 0.5) * map.Height();
  if (!(x >= 0 && x < map.Width() - 1 && y >= 0 && y < map.Height() - 1)) return std::nullopt;
  const int column = static_cast<int>(x);
  const int row = static_cast<int>(y);
  const SeedCell* top = &map(column, row);
  const SeedCell* bottom = &map(column, row + 1);
  if (std::max({top[0].distance, top[1].distance, bottom[0].distance, bottom[1].distance}) ==
      kExcludedDistance) {
    return std::nullopt;
  }
  return Footing{column, row, x - column, y - row};
}

/// The normalised points of a window of `pointRecord` that a pixel transform brings near the other's lines.
EngineVector<Vec2> CollectPoints(const MatchRecord& pointRecord, GridCell window,
                                 const MatchRecord& mapRecord, const AffineTransform& transform) {
  EngineVector<Vec2> points;
  for (const MatchPoint& p : pointRecord.points) {
    if (WindowContains(window, kDistanceWindowSpan, p.cell.column, p.cell.row) &&
        mapRecord.FindNear(MapPointAffine(p.Position(), transform)) != nullptr) {
      points.push_back(Normalise(p.x, p.y, pointRecord.size));
    }
  }
  return points;
}

/// One direction of the cost: the mean distance of one record's points from the other's lines.
class DirectedCost {
 public:
  DirectedCost(EngineVector<Vec2> points, const MatchRecord& mapRecord)
      : points_(std::move(points)),
        map_(mapRecord.pointMap),
        slopes_(MakeGradientMap(map_)),
        weight_(1 / (2.0 * static_cast<double>(points_.size()) * mapRecord.spacing)) {}

  /// The cost of the points when `toMap` carries them into the map.
  double Value(const MatchTransform& toMap) const {
    double sum = 0;
    for (const Vec2 point : points_) {
      if (const auto footing = FindFooting(map_, ProjectPoint(point, toMap))) {
        sum += footing->Interpolate(map_, &SeedCell::distance);
      }
    }
    return sum * weight_;
  }

  /// Adds the gradient of that cost. `mapPoints` carries the points through `transform` or its inverse.
  template <typename MapPoints>
  void AddGradient(MapPoints mapPoints, const MatchTransform& transform, TransformGradient& total) const {
    TransformGradient sum{};
    std::array<MappedPoint, kBatchSize> batch;
    for (size_t start = 0; start < points_.size(); start += kBatchSize) {
      const auto mapped = std::span(batch).first(std::min(kBatchSize, points_.size() - start));
      mapPoints(std::span(points_).subspan(start, mapped.size()), transform, mapped);
      for (const MappedPoint& point : mapped) AddPointGradient(point, sum);
    }
    for (size_t i = 0; i < sum.size(); ++i) total[i] += sum[i] * weight_;
  }

 private:
  void AddPointGradient(const MappedPoint& point, TransformGradient& sum) const {
    const auto footing = FindFooting(map_, point.position);
    if (!footing) return;
    const double gx = footing->Interpolate(slopes_, &Slope::dx) * map_.Width();
    const double gy = footing->Interpolate(slopes_, &Slope::dy) * map_.Height();
    for (size_t i = 0; i < sum.size(); ++i) sum[i] += gx * point.rowX[i] + gy * point.rowY[i];
  }

  EngineVector<Vec2> points_;
  const NearestPointMap& map_;
  Plane<Slope> slopes_;
  double weight_;
};

/// The cost of both directions. About half of all trials are rejected, and those need no gradient.
struct PairCost {
  DirectedCost forward;
  DirectedCost backward;

  /// Empty for a transform that folds or mirrors the image.
  std::optional<double> Value(const MatchTransform& transform) const {
    if (!(InvertHomography(transform).determinant > 0)) return std::nullopt;
    return forward.Value(transform) + backward.Value(Adjugate(transform));
  }

  TransformGradient Gradient(const MatchTransform& transform) const {
    TransformGradient gradient{};
    forward.AddGradient(MapPointsHomography, transform, gradient);
    backward.AddGradient(InvertHomographyPoints, transform, gradient);
    return gradient;
  }
};

/// Steepest descent whose step doubles after a success and halves after a failure.
Status Descend(const PairCost& pair, double largestStep, const MatchParams& params,
               PoseHypothesis& hypothesis) {
  MatchTransform accepted = hypothesis.transform;
  MatchTransform trial = accepted;
  double best = kInitialCost;
  TransformGradient gradient{};
  double step = largestStep * kFirstStep;
  for (int round = 0; round < params.refineIterations && best >= params.refineTargetCost; ++round) {
    const auto cost = pair.Value(trial);
    const bool exhausted = step < largestStep * kSmallestStep;
    if (!cost && (round == 0 || exhausted)) return kFailed;
    if (cost && (round == 0 || *cost < best)) {
      accepted = trial;
      best = *cost;
      gradient = pair.Gradient(accepted);
      step = std::min(2 * step, largestStep);
    } else if (exhausted) {
      break;
    } else {
      step /= 2;
    }
    for (size_t i = 0; i < gradient.size(); ++i) trial[i] = accepted[i] - step * gradient[i];
  }
  hypothesis.transform = accepted;
  hypothesis.distance = best;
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

  const PairCost pair = {{std::move(secondPoints), first}, {std::move(firstPoints), second}};
  // About one pixel in normalised units.
  const double largestStep =
      4.0 / (first.size.height + second.size.height + first.size.width + second.size.width);
  return Descend(pair, largestStep, params, hypothesis);
}

}  // namespace kel
