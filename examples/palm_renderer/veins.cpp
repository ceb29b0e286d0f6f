/*
 * Grows a vein pattern that the identity and the hand's shape fully determine. Trunks start at the
 * wrist and wait in a queue; each shoot is traced step by step, and if long enough it is kept,
 * entered in a map of nearest vein points and given branches, which join the queue. Once the queue
 * is empty, random probes fill the skin that is still bare. Tracing reads the map that keeping
 * writes, so the order of growth shapes the result.
 */
#include "palm_renderer/veins.h"

#include <algorithm>
#include <deque>
#include <optional>

#include "palm_renderer/hand_map.h"
#include "palm_renderer/random.h"

namespace palm {
namespace {

// Lengths are in millimetres and angles in degrees.
constexpr double kStep = 1.5;
constexpr double kWristRow = 90;
constexpr double kLastFingerRow = -75;
constexpr double kEdgeClearance = 3;
constexpr double kThinnest = 1.2;
constexpr double kWidest = 4.5;
constexpr double kTaperPerStep = 0.995;
constexpr double kMeetingDistance = 4;  // A vein that comes this close to another one flows into it.
constexpr double kBareDistance = 7.5;   // Skin this far from every vein gets one of its own.
constexpr size_t kStepsToLeaveParent = 5;
constexpr size_t kFewestPoints = 9;
constexpr int kTrunks = 3;
// Trunks are generation 0 and their branches 1; both sprout, while generation 2 does not, which
// lets the queue run empty.
constexpr int kLastBranchingGeneration = 1;
constexpr int kBareSkinProbes = 1200;

/// Where and how a vein starts to grow.
struct Shoot {
  Point start;
  double heading = 0;
  double width = 0;
  int generation = 0;
};

/// The nearest point of the veins grown so far, known up to `kBareDistance`.
struct Nearest {
  // An untouched cell holds 56.25, the square of 7.5, so VeinWithin finds nothing there for any
  // distance up to kBareDistance.
  float squaredDistance = static_cast<float>(kBareDistance * kBareDistance);
  float x = 0;
  float y = 0;
};

class VeinGrower {
 public:
  VeinGrower(uint64_t identity, const HandShape& shape)
      : random_(identity, Random::Stream::kVeins), shape_(shape) {}

  std::vector<Vein> Grow() && {
    for (int trunk = 0; trunk < kTrunks; ++trunk) {
      // The sides are −1, 0 and 1, so the trunks start within 8 mm of x = −20, 0 and 20, the outer
      // ones leaning outwards on average.
      const double side = trunk - (kTrunks - 1) / 2.0;
      shoots_.push_back({{random_.Around(20 * side, 8), kWristRow},
                         random_.Around(4 * side, 16),
                         random_.Uniform(3.6, kWidest)});
    }
    for (; !shoots_.empty(); shoots_.pop_front()) Keep(Trace(shoots_.front()), shoots_.front().generation);
    for (int probe = 0; probe < kBareSkinProbes; ++probe) {
      CrossBareSkin({random_.Uniform(-70, 60), random_.Uniform(kLastFingerRow, kWristRow)});
    }
    return std::move(veins_);
  }

 private:
  [[nodiscard]] bool HasRoom(Point point) const {
    return point.y >= kLastFingerRow && point.y <= kWristRow &&
           shape_.SignedDistance(point) < -kEdgeClearance;
  }

  [[nodiscard]] std::optional<Point> VeinWithin(double distance, Point point) const {
    // Adding a half makes the casts round to the nearest cell. Nothing here checks the range, so
    // callers test HasRoom first.
    const Point position = NearestMap::PositionOf(point) + Point{0.5, 0.5};
    const Nearest nearest = nearest_.At(static_cast<int>(position.x), static_cast<int>(position.y));
    if (nearest.squaredDistance >= distance * distance) return std::nullopt;
    return Point{nearest.x, nearest.y};
  }

  static VeinPoint PointOfWidth(Point centre, double width) { return {centre, width, 1.5 + 3 * width}; }

  /// Follows a meandering course until it leaves the hand or meets another vein.
  Vein Trace(const Shoot& shoot) {
    Vein vein{PointOfWidth(shoot.start, shoot.width)};
    double heading = shoot.heading;
    double bend = 0;
    for (;;) {
      // The pull back to the first heading keeps a vein from curling into itself.
      bend = 0.8 * bend + random_.Around(0, 5.5);
      heading += bend + 0.06 * (shoot.heading - heading);
      const Point next = vein.back().centre + kStep * Heading(heading);
      if (!HasRoom(next)) return vein;
      const double width = std::max(vein.back().width * kTaperPerStep, kThinnest);
      vein.push_back(PointOfWidth(next, width));

      const auto other = VeinWithin(kMeetingDistance, next);
      // A branch starts on its parent, so meetings count only from the fifth step, 7.5 mm along. A
      // straight branch at 40 degrees is by then 4.8 mm from a straight parent, beyond the meeting
      // distance. The vein cannot meet itself, as it enters the map only in Keep.
      if (other && vein.size() > kStepsToLeaveParent) {
        // A gap of 3.6 mm is closed in 3 steps of 1.2 mm, the last one exactly on the other vein's
        // point. A gap of 0 adds no point.
        const int steps = static_cast<int>(std::ceil(Length(*other - next) / kStep));
        for (int i = 1; i <= steps; ++i)
          vein.push_back(PointOfWidth(next + (1.0 * i / steps) * (*other - next), width));
        return vein;
      }
    }
  }

  void Keep(Vein vein, int generation) {
    // Too short a vein is dropped before it reaches the map, so it neither stops later veins nor
    // makes skin count as covered.
    if (vein.size() < kFewestPoints) return;
    for (const VeinPoint& point : vein) Occupy(point.centre);
    if (generation <= kLastBranchingGeneration) Sprout(vein, generation + 1);
    veins_.push_back(std::move(vein));
  }

  void Occupy(Point centre) {
    const Point reach{kBareDistance, kBareDistance};
    nearest_.ForEachIn(centre - reach, centre + reach, [centre](Nearest& nearest, Point point) {
      const auto square = static_cast<float>(Dot(point - centre, point - centre));
      if (square < nearest.squaredDistance)
        nearest = {square, static_cast<float>(centre.x), static_cast<float>(centre.y)};
    });
  }

  /// Queues branches along a vein, on alternate sides.
  void Sprout(const Vein& parent, int generation) {
    const auto spacing = [this] { return static_cast<size_t>(random_.Uniform(9, 22)); };
    double side = random_.Sign();
    // The spacing is at least 9 points, so parent[i - 1] exists, and no branch leaves from the
    // last five points.
    for (size_t i = spacing(); i + kStepsToLeaveParent < parent.size(); i += spacing()) {
      const Point course = parent[i].centre - parent[i - 1].centre;
      // The inverse of Heading: a course straight up, (0, −1), gives 0 degrees and one to the
      // right, (1, 0), gives 90.
      const double heading = std::atan2(course.x, -course.y) / Radians(1) + side * random_.Uniform(40, 80);
      const double width = std::max(parent[i].width * random_.Uniform(0.7, 0.9), kThinnest);
      shoots_.push_back({parent[i].centre, heading, width, generation});
      side = -side;
    }
  }

  /// Grows a vein both ways from a point that has none near it.
  void CrossBareSkin(Point point) {
    if (!HasRoom(point) || VeinWithin(kBareDistance, point)) return;
    const double heading = random_.Uniform(0, 180);
    const double width = random_.Uniform(1.7, 3.2);
    Vein vein = Trace({point, heading + 180, width});
    std::ranges::reverse(vein);
    const Vein onwards = Trace({point, heading, width});
    // Both halves begin at the probed point, so the second copy is skipped. Palm::PaintVein
    // divides by the squared distance between neighbours, which a repeated point would make 0.
    vein.insert(vein.end(), onwards.begin() + 1, onwards.end());
    Keep(std::move(vein), kLastBranchingGeneration + 1);
  }

  using NearestMap = HandMap<Nearest, 1>;

  Random random_;
  // Held by reference, so the shape must outlive the grower.
  const HandShape& shape_;
  NearestMap nearest_;
  std::deque<Shoot> shoots_;
  std::vector<Vein> veins_;
};

}  // namespace

std::vector<Vein> GrowVeins(uint64_t identity, const HandShape& shape) {
  return VeinGrower(identity, shape).Grow();
}

}  // namespace palm
