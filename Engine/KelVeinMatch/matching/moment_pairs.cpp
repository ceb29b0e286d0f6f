#include "matching/moment_pairs.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr SourceFile kFile{69};

using Range = std::optional<PoseRange>;

bool AllowsScale(const Range& range, double scale) {
  return !range || (scale >= range->scaleMin && scale <= range->scaleMax);
}

bool AllowsAngle(const Range& range, double angle) {
  return !range || (angle >= range->angleMin && angle <= range->angleMax);
}

/// An axis is the same after half a turn, so its angle is taken from [−π/2, π/2).
double WrapAxisAngle(double angle) {
  if (angle < -kPi / 2) return angle + kPi;
  return angle >= kPi / 2 ? angle - kPi : angle;
}

/// A covariance as μ I + ρ (cos φ, sin φ; sin φ, −cos φ): a rotation by θ adds 2θ to φ and changes no more.
struct Ellipse {
  explicit Ellipse(const MomentSample& m)
      : mu((m.m00 + m.m11) / 2),
        rhoSquared(Square(m.m01) + Square((m.m00 - m.m11) / 2)),
        phi(std::atan2(m.m01, (m.m00 - m.m11) / 2)) {}

  double mu;
  double rhoSquared;
  double phi;
};

/// The pose that rotates by `angle` and then scales the two variances to the target's.
std::optional<Pose> ScaleVariances(double angle, double varianceX, double varianceY,
                                   const MomentSample& target, const Range& range) {
  if (varianceX <= 0 || varianceY <= 0 || target.m00 <= 0 || target.m11 <= 0) return std::nullopt;
  const Pose pose = {angle, std::sqrt(target.m00 / varianceX), std::sqrt(target.m11 / varianceY)};
  if (!AllowsScale(range, pose.scaleX) || !AllowsScale(range, pose.scaleY)) return std::nullopt;
  return pose;
}

std::optional<Pose> SimilarityFromMoments(const MomentSample& source, const MomentSample& target,
                                          const Range& range) {
  const Ellipse from(source);
  const Ellipse to(target);
  if (from.rhoSquared <= 0 || to.rhoSquared <= 0) return std::nullopt;
  const double angle = WrapAxisAngle((to.phi - from.phi) / 2);
  const double squaredScale =
      (std::sqrt(to.rhoSquared * from.rhoSquared) + to.mu * from.mu) / (Square(from.mu) + from.rhoSquared);
  if (!AllowsAngle(range, angle) || squaredScale <= 0) return std::nullopt;
  const double scale = std::sqrt(squaredScale);
  if (!AllowsScale(range, scale)) return std::nullopt;
  return Pose{angle, scale, scale};
}

MomentPairItem MakeItem(const Pose& pose, MomentPairKind kind, Vec2 from, Vec2 to) {
  const bool scaleFirst = kind == MomentPairKind::kScaleThenRotate;
  const double a = pose.scaleX * std::cos(pose.angle);
  const double b = -(scaleFirst ? pose.scaleY : pose.scaleX) * std::sin(pose.angle);
  const double c = (scaleFirst ? pose.scaleX : pose.scaleY) * std::sin(pose.angle);
  const double d = pose.scaleY * std::cos(pose.angle);
  return {pose, {a, b, to.x - (a * from.x + b * from.y), c, d, to.y - (c * from.x + d * from.y)}, kind};
}

void AppendItems(const MomentSample& source, const MomentSample& target, const Range& range,
                 MomentPairList& items) {
  const auto append = [&](const std::optional<Pose>& pose, MomentPairKind kind) {
    if (pose) items.push_back(MakeItem(*pose, kind, source.mean, target.mean));
    return pose.has_value();
  };
  append(ScaleVariances(0, source.m00, source.m11, target, range), MomentPairKind::kPlain);
  append(SimilarityFromMoments(source, target, range), MomentPairKind::kPlain);
  if (!append(AffineFromMoments(source, target, range), MomentPairKind::kRotateThenScale)) {
    append(InverseAffineFromMoments(source, target, range), MomentPairKind::kScaleThenRotate);
  }
}

}  // namespace

/// Axis scaling leaves the squared correlation κ of a covariance alone, so the rotation must give the source
/// the target's κ. Two angles do; they differ in which axis gets the larger variance.
std::optional<Pose> AffineFromMoments(const MomentSample& source, const MomentSample& target,
                                      const Range& range) {
  const Ellipse from(source);
  if (target.m00 <= 0 || target.m11 <= 0 || from.mu <= 0 || from.rhoSquared <= 0) return std::nullopt;
  const double kappa = Square(target.m01) / (target.m00 * target.m11);
  const double slack = from.rhoSquared - Square(from.mu) * kappa;
  if (kappa >= 1 || slack < 0) return std::nullopt;

  const double squaredSine = (Square(from.mu) - from.rhoSquared) * kappa / ((1 - kappa) * from.rhoSquared);
  const double sine = std::sqrt(std::clamp(squaredSine, 0.0, 1.0));
  const double psi = std::asin(target.m01 < 0 ? -sine : sine);
  const double excess = std::sqrt(slack / (1 - kappa));
  const auto solution = [&](double doubleAngle, double excessX) -> std::optional<Pose> {
    const double angle = WrapAxisAngle(doubleAngle / 2);
    if (!AllowsAngle(range, angle)) return std::nullopt;
    return ScaleVariances(angle, from.mu + excessX, from.mu - excessX, target, range);
  };
  const auto wide = solution(psi - from.phi, excess);
  const auto tall = solution(kPi - psi - from.phi, -excess);
  return !wide || (tall && target.m00 < target.m11) ? tall : wide;
}

std::optional<Pose> InverseAffineFromMoments(const MomentSample& source, const MomentSample& target,
                                             const Range& range) {
  Range inverted;
  if (range && range->scaleMax > range->scaleMin && range->scaleMin > 0) {
    inverted = PoseRange{1 / range->scaleMax, 1 / range->scaleMin, -range->angleMax, -range->angleMin};
  }
  const auto back = AffineFromMoments(target, source, inverted);
  if (!back) return std::nullopt;
  return Pose{-back->angle, 1 / back->scaleX, 1 / back->scaleY};
}

std::optional<MomentPairList> BuildMomentPairs(const MomentGrid& source, const MomentGrid& target,
                                               const Range& range, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (source.empty() || target.empty()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  MomentPairList items;
  AppendItems(source[0], target[0], range, items);
  for (size_t i = 1; i < source.size(); ++i) {
    for (size_t j = 1; j < target.size(); ++j) AppendItems(source[i], target[j], range, items);
  }
  return items;
}

}  // namespace kel
