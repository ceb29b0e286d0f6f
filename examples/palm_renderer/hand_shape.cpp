/*
 * Models a hand's outline as a signed distance, negative inside, joined from a rounded palm box
 * and tapered limbs. The constructor derives the dimensions from the identity, `SignedDistance`
 * merges the parts, and `FindLandmarks` walks that distance in small steps until it changes sign.
 * The landmarks thus follow the blended outline, fillets included, except for the tips, which come
 * straight from the limbs.
 */
#include "palm_renderer/hand_shape.h"

#include <algorithm>

#include "palm_renderer/random.h"

namespace palm {
namespace {

constexpr double kFingerGap = 4;         // Millimetres between two fingers at their roots.
constexpr double kFingerRootDepth = 10;  // How far inside the palm a finger starts.
constexpr double kFingerTaper = 0.82;
constexpr std::array<double, 4> kFingerShares{0.26, 0.265, 0.25, 0.225};
constexpr std::array<double, 4> kFingerLengths{74, 82, 76, 60};
constexpr std::array<double, 4> kFingerSplays{-13, -1, 13, 28};  // Degrees clockwise from straight up.
constexpr double kKnuckleRounding = 6;
constexpr double kHeelRounding = 30;
constexpr double kWebFillet = 3;
constexpr double kWristFillet = 4;
constexpr double kSearchStep = 0.05;

/// The union of two shapes, with the corner between them filled over about `fillet` millimetres.
double Blend(double a, double b, double fillet) {
  // Zero once the distances differ by `fillet` or more, which leaves a plain union. Where they are
  // equal the result drops by a quarter of the fillet: 1 mm for a fillet of 4.
  const double overlap = std::max(fillet - std::abs(a - b), 0.0);
  return std::min(a, b) - overlap * overlap / (4 * fillet);
}

}  // namespace

double HandShape::Limb::SignedDistance(Point point) const {
  const Point axis = to - from;
  // The clamp gives the limb its round ends. `from` and `to` must differ, or this divides zero by
  // zero.
  const double share = std::clamp(Dot(point - from, axis) / Dot(axis, axis), 0.0, 1.0);
  return Length(point - from - share * axis) - (fromRadius + share * (toRadius - fromRadius));
}

Point HandShape::Limb::Tip() const { return to + (toRadius / Length(to - from)) * (to - from); }

HandShape::HandShape(uint64_t identity) {
  Random random(identity, Random::Stream::kShape);
  left_ = random.Around(-40, 1.5);
  right_ = random.Around(47, 2);
  top_ = random.Around(-44.5, 1.5);
  bottom_ = random.Around(57, 3);

  double edge = left_;
  for (size_t i = 0; i < fingers_.size(); ++i) {
    // The shares add up to 1, so four fingers and three gaps span the palm exactly. A palm 87 mm
    // wide leaves 75 mm for fingers, and the first gets a radius of 0.26 · 75 / 2 = 9.75 mm.
    const double radius = kFingerShares[i] * (right_ - left_ - 3 * kFingerGap) / 2;
    const Point root{edge + radius, top_ + kFingerRootDepth / 2};
    const Point heading = Heading(random.Around(kFingerSplays[i], 1.5));
    const double length = random.Around(kFingerLengths[i], 4);
    fingers_[i] = {root - (kFingerRootDepth / 2) * heading, root + length * heading, radius,
                   kFingerTaper * radius};
    edge += 2 * radius + kFingerGap;
  }

  const double thumbRadius = random.Around(11.2, 0.5);
  const Point knuckle{left_ - thumbRadius - 1.5, random.Around(13, 1.5)};
  const Point heading = Heading(random.Around(-32, 2.5));
  thumb_ = {knuckle, knuckle + random.Around(48, 2) * heading, thumbRadius, kFingerTaper * thumbRadius};
  // Ends at the knuckle with the thumb's own radius, so the two limbs join without a step.
  thumbBall_ = {{left_ + 18, 31}, knuckle, random.Around(19, 1), thumbRadius};

  const double wristRadius = random.Around(36, 1.5);
  forearm_ = {{0, 25}, {0, 1000}, wristRadius, wristRadius};
}

double HandShape::PalmDistance(Point point) const {
  const Point offset = point - Point{(left_ + right_) / 2, (top_ + bottom_) / 2};
  // The two halves round their corners differently yet meet without a step at mid-height. There
  // the side is the nearest edge, and the rounding cancels out of the distance.
  const double rounding = offset.y < 0 ? kKnuckleRounding : kHeelRounding;
  const double x = std::abs(offset.x) - (right_ - left_) / 2 + rounding;
  const double y = std::abs(offset.y) - (bottom_ - top_) / 2 + rounding;
  return Length(Point{std::max(x, 0.0), std::max(y, 0.0)}) + std::min(std::max(x, y), 0.0) - rounding;
}

double HandShape::SignedDistance(Point point) const {
  // Digits are joined by a plain minimum, so neighbours do not fill the gap between them; only the
  // webs to the palm and the wrist get a fillet.
  double digits = std::min(thumb_.SignedDistance(point), thumbBall_.SignedDistance(point));
  for (const Limb& finger : fingers_) digits = std::min(digits, finger.SignedDistance(point));
  return Blend(Blend(PalmDistance(point), digits, kWebFillet), forearm_.SignedDistance(point), kWristFillet);
}

// Returns the first step that is no longer inside, at most 0.05 mm past the outline for a unit
// `direction`. A start outside the hand comes back unchanged.
Point HandShape::EdgeFrom(Point inside, Point direction) const {
  while (SignedDistance(inside) < 0) inside = inside + kSearchStep * direction;
  return inside;
}

Point HandShape::GapBottom(Point inGap) const {
  // Sinks like a marble, rolling towards the middle of the gap.
  const Point sideways{2 * kSearchStep, 0};
  while (SignedDistance(inGap) > 0) {
    // Compares the distances 0.1 mm to either side and drifts towards the larger, away from the
    // nearer finger. Each step also sinks 0.05 mm, so the walk cannot stall on the way to the web.
    const bool roomOnRight = SignedDistance(inGap + sideways) > SignedDistance(inGap - sideways);
    inGap = inGap + Point{roomOnRight ? kSearchStep : -kSearchStep, kSearchStep};
  }
  return inGap;
}

Landmarks HandShape::FindLandmarks() const {
  const auto between = [](const Limb& a, const Limb& b) {
    // Far enough up both fingers for their midpoint to lie in the open gap, where `GapBottom` has
    // to start.
    constexpr double kShare = 0.4;
    return 0.5 * (a.from + kShare * (a.to - a.from) + b.from + kShare * (b.to - b.from));
  };
  const auto root = [this](const Limb& finger) { return Point{finger.from.x, top_}; };

  Landmarks landmarks;
  landmarks.thumbTip = thumb_.Tip();
  landmarks.thumbGap = GapBottom({(thumb_.to.x + left_) / 2, thumb_.to.y});
  for (size_t i = 0; i < landmarks.fingerGaps.size(); ++i) {
    landmarks.fingerGaps[i] = GapBottom(between(fingers_[i], fingers_[i + 1]));
  }
  for (size_t i = 0; i < fingers_.size(); ++i) landmarks.fingerTips[i] = fingers_[i].Tip();
  landmarks.indexEdge = EdgeFrom(root(fingers_.front()), {-1, 0});
  landmarks.littleEdge = EdgeFrom(root(fingers_.back()), {1, 0});
  // The forearm's axis runs along x = 0 and passes this height, so the walk starts inside the
  // hand.
  landmarks.wristThumbSide = EdgeFrom({0, bottom_}, {-1, 0});
  landmarks.wristFarSide = EdgeFrom({0, bottom_}, {1, 0});
  return landmarks;
}

}  // namespace palm
