#include "matching/outline_alignment.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>
#include <tuple>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr SourceFile kFile{67};

constexpr size_t kMinVertices = 3;
constexpr size_t kMinPairs = 6;

/// As complex numbers, a similarity is z → r z + t.
using Complex = std::complex<double>;

struct PointPair {
  Complex a;
  Complex b;
  double weight = 0;
  size_t sequence = 0;
  double squaredResidual = 0;
};

struct Fit {
  Complex rotation;
  Complex translation;
  double residual = 0;  ///< The weighted mean of the squared residuals.
};

double WrapAngle(double angle) {
  if (angle > kPi) return angle - 2 * kPi;
  return angle <= -kPi ? angle + 2 * kPi : angle;
}

Complex ToComplex(Vec2 p) { return {p.x, p.y}; }

EngineVector<double> ListRotations(const OutlineShape& a, const OutlineShape& b, int clusters) {
  EngineVector<double> differences;
  for (const OutlineVertex& ofA : a) {
    for (const OutlineVertex& ofB : b) differences.push_back(WrapAngle(ofB.direction - ofA.direction));
  }
  std::ranges::sort(differences);
  const double gap = clusters < 1 ? 0 : 2 * kPi / clusters;
  EngineVector<double> rotations;
  for (const double difference : differences) {
    if (rotations.empty() || difference - rotations.back() > gap) rotations.push_back(difference);
  }
  return rotations;
}

/// An outline with its edges in the order of their directions.
class DirectionWalk {
 public:
  explicit DirectionWalk(const OutlineShape& shape) : shape_(shape), order_(shape.size()) {
    std::iota(order_.begin(), order_.end(), size_t{0});
    std::ranges::sort(order_, {}, [&](size_t i) { return std::tuple(shape[i].direction, i); });
  }

  const OutlineShape& Shape() const { return shape_; }

  /// The point of the outline at which its direction would be `direction`, if it turned evenly along each
  /// edge to the next direction.
  OutlineVertex At(double direction) const {
    const auto directionOf = [&](size_t i) { return shape_[i].direction; };
    const auto after = std::ranges::upper_bound(order_, direction, {}, directionOf);
    const size_t edge = after == order_.begin() ? order_.back() : after[-1];
    const auto turnTo = [&](double other) { return std::fmod(other - directionOf(edge) + 2 * kPi, 2 * kPi); };
    const double turn = turnTo(directionOf(after == order_.end() ? order_.front() : *after));
    const double t = turn > 0 ? turnTo(direction) / turn : 0;
    const OutlineVertex& from = shape_[edge];
    const OutlineVertex& to = shape_[(edge + 1) % shape_.size()];
    return {{std::lerp(from.position.x, to.position.x, t), std::lerp(from.position.y, to.position.y, t)},
            std::lerp(from.weight, to.weight, t),
            direction};
  }

 private:
  const OutlineShape& shape_;
  EngineVector<size_t> order_;
};

EngineVector<PointPair> PairByDirection(const DirectionWalk& a, const DirectionWalk& b, double rotation) {
  EngineVector<PointPair> pairs;
  const auto add = [&](const OutlineVertex& ofA, const OutlineVertex& ofB) {
    if (ofA.weight <= 0 || ofB.weight <= 0) return;
    pairs.push_back(
        {ToComplex(ofA.position), ToComplex(ofB.position), ofA.weight * ofB.weight, pairs.size()});
  };
  for (const OutlineVertex& vertex : a.Shape()) add(vertex, b.At(WrapAngle(vertex.direction + rotation)));
  for (const OutlineVertex& vertex : b.Shape()) add(a.At(WrapAngle(vertex.direction - rotation)), vertex);
  return pairs;
}

/// The weighted least-squares similarity; it also sets the pairs' residuals.
std::optional<Fit> FitSimilarity(std::span<PointPair> pairs) {
  double weight = 0;
  Complex meanA;
  Complex meanB;
  for (const PointPair& pair : pairs) {
    weight += pair.weight;
    meanA += pair.weight * pair.a;
    meanB += pair.weight * pair.b;
  }
  meanA /= weight;
  meanB /= weight;
  Complex covariance;
  double variance = 0;
  for (const PointPair& pair : pairs) {
    covariance += pair.weight * (pair.a - meanA) * std::conj(pair.b - meanB);
    variance += pair.weight * std::norm(pair.b - meanB);
  }
  if (!(variance > 0)) return std::nullopt;
  Fit fit = {.rotation = covariance / variance};
  fit.translation = meanA - fit.rotation * meanB;
  for (PointPair& pair : pairs) {
    pair.squaredResidual = std::norm(fit.rotation * pair.b + fit.translation - pair.a);
    fit.residual += pair.weight * pair.squaredResidual / weight;
  }
  if (!std::isfinite(fit.residual)) return std::nullopt;
  return fit;
}

/// How many of the sorted pairs lie up to the knee: the residual furthest below the chord of their curve.
size_t CountUpToKnee(std::span<const PointPair> sorted) {
  const double slope = (sorted.back().squaredResidual - sorted.front().squaredResidual) /
                       static_cast<double>(sorted.size() - 1);
  const auto depth = [&](size_t i) { return slope * static_cast<double>(i) - sorted[i].squaredResidual; };
  size_t knee = std::max((sorted.size() + 1) / 2, kMinPairs) - 1;
  for (size_t i = knee + 1; i < sorted.size(); ++i) {
    if (depth(i) >= depth(knee)) knee = i;
  }
  return knee + 1;
}

std::optional<Fit> FitWithoutOutliers(std::span<PointPair> pairs) {
  if (!FitSimilarity(pairs)) return std::nullopt;
  std::ranges::sort(pairs, {}, [](const PointPair& p) { return std::tie(p.squaredResidual, p.sequence); });
  return FitSimilarity(pairs.first(CountUpToKnee(pairs)));
}

}  // namespace

std::optional<OutlineShape> CreateOutlineShape(std::span<const Vec2> vertices,
                                               std::span<const double> weights, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (vertices.size() < kMinVertices || (!weights.empty() && weights.size() != vertices.size())) {
    return Fail(kFile, ErrorCode::kInvalidArgument, error);
  }
  if (!weights.empty() && std::ranges::count_if(weights, [](double w) { return w > 0; }) < 2) {
    return Fail(kFile, ErrorCode::kNotPossible, error);
  }
  OutlineShape shape(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    const Vec2 from = vertices[i];
    const Vec2 to = vertices[(i + 1) % vertices.size()];
    shape[i] = {from, weights.empty() ? 1 : weights[i], WrapAngle(std::atan2(to.y - from.y, to.x - from.x))};
    if (!std::isfinite(from.x + from.y + shape[i].weight)) {
      return Fail(kFile, ErrorCode::kInvalidArgument, error);
    }
  }
  return shape;
}

std::optional<Similarity> AlignOutlines(const OutlineShape& a, const OutlineShape& b, int clusters,
                                        ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const DirectionWalk walkA(a);
  const DirectionWalk walkB(b);
  std::optional<Fit> best;
  ErrorCode cause = ErrorCode::kInvalidArgument;
  for (const double rotation : ListRotations(a, b, clusters)) {
    auto pairs = PairByDirection(walkA, walkB, rotation);
    if (pairs.size() < kMinPairs) continue;
    cause = ErrorCode::kStepFailed;
    const auto fit = FitWithoutOutliers(pairs);
    if (fit && (!best || fit->residual < best->residual)) best = fit;
  }
  if (!best) return Fail(kFile, cause, error);
  return Similarity{{best->rotation.real(), best->rotation.imag()},
                    {best->translation.real(), best->translation.imag()}};
}

}  // namespace kel
