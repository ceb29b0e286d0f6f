/*
 * Gathers the most textured pixels of the hand and rates each as an outline point in a chain of
 * passes over one vector. No pass removes an element, so the strongest-first order and pointers
 * into the vector hold throughout. Points start as dropped, `InitEdgePoints` makes the crests
 * live, and later passes only take that state away. The order matters: outliers need the elliptic
 * coordinates, ridges are traced through points that are still live, and the value floor compares
 * traced ridges with the points found inside.
 */
#include "capture/palm/edge_points.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr SourceFile kFile{19};
constexpr double kEdgePointShare = 0.2;
constexpr double kMaxScaledRadius = 127 * kRadiusScale;

constexpr int kDirections = 4;
constexpr std::array<PixelPosition, kDirections> kStepAlong{{{1, 0}, {1, 1}, {0, 1}, {-1, 1}}};
constexpr std::array<PixelPosition, kDirections> kStepAcross{{{0, 1}, {-1, 1}, {1, 0}, {1, 1}}};

/// The pixels around a point that decide its direction and whether it is a crest.
constexpr std::array<int, 4> kNeighbourSteps{-2, -1, 1, 2};

/// Radii are compared within this many angle bins to either side.
constexpr int kAngularReach = 32;
// A tenth of the radius on the ellipse. Even where the radii agree closely, a point must lie about
// 2 * 25.6 = 51.2, a fifth of that radius, below the mean to be an outlier.
constexpr double kMinRadiusDeviation = 25.6;
constexpr double kOutlierDeviations = 2;

/// A ridge is traced this far in each sense, and must hold `kMinRidgeLength` points.
constexpr int kMaxTraceSteps = 4;
constexpr int kMaxTraceJumps = 2;
constexpr int kMinRidgeLength = 5;

PixelPosition Moved(PixelPosition from, PixelPosition step, int times) {
  return {from.x + times * step.x, from.y + times * step.y};
}

std::optional<int> TextureOnHand(const HandTexture& hand, PixelPosition at) {
  if (!hand.mask.Contains(at.x, at.y) || hand.mask(at.x, at.y) == 0) return std::nullopt;
  return hand.texture(at.x, at.y);
}

/// The hand's pixels above `level` by falling texture, equal ones in raster order.
EngineVector<PalmEdgePoint> SortTextureOrder(const HandTexture& hand, const Histogram& cumulative,
                                             int level) {
  // A counting sort: a value's first place is the number of hand pixels above it. With 100 pixels,
  // 90 of them up to 200, those of 200 start at place 10. `cumulative` must count exactly the
  // pixels that the mask keeps, or the places would not match the vector's size.
  Histogram nextPlace;
  for (int value = 0; value < kGreyLevels; ++value) nextPlace[value] = cumulative.back() - cumulative[value];
  EngineVector<PalmEdgePoint> points(nextPlace[level]);
  for (int y = 0; y < hand.texture.Height(); ++y) {
    for (int x = 0; x < hand.texture.Width(); ++x) {
      if (hand.texture(x, y) > level && hand.mask(x, y) != 0) {
        points[nextPlace[hand.texture(x, y)]++].position = {x, y};
      }
    }
  }
  return points;
}

/// The hand's texture around one point. Where all the neighbours that decide it lie in the image, they are
/// read by their offsets in the pixel arrays.
class Neighbourhood {
 public:
  Neighbourhood(const HandTexture& hand, PixelPosition centre)
      : hand_(hand),
        centre_(centre),
        index_(static_cast<ptrdiff_t>(centre.y) * hand.texture.Width() + centre.x),
        inner_(hand.texture.Contains(centre.x - kReach, centre.y - kReach) &&
               hand.texture.Contains(centre.x + kReach, centre.y + kReach)) {}

  /// Empty off the hand.
  std::optional<int> TextureAt(PixelPosition step, int times) const {
    if (!inner_) return TextureOnHand(hand_, Moved(centre_, step, times));
    // One index serves both planes, so texture and mask must have the same width and row layout.
    const ptrdiff_t index =
        index_ + times * (static_cast<ptrdiff_t>(step.y) * hand_.texture.Width() + step.x);
    if (hand_.mask.Pixels()[index] == 0) return std::nullopt;
    return hand_.texture.Pixels()[index];
  }

 private:
  static constexpr int kReach = 2;
  static_assert(kNeighbourSteps.front() == -kReach && kNeighbourSteps.back() == kReach);

  const HandTexture& hand_;
  PixelPosition centre_;
  ptrdiff_t index_;
  bool inner_;
};

/// 0 when the line leaves the hand.
int SumAlong(const Neighbourhood& around, int direction) {
  int sum = 0;
  for (const int steps : kNeighbourSteps) {
    const auto texture = around.TextureAt(kStepAlong[direction], steps);
    if (!texture) return 0;
    sum += *texture;
  }
  return sum;
}

// Nothing within two pixels across may be stronger, and a direct neighbour must be weaker, so the
// middle of a flat stretch is no crest. With 80 at the point, 60, 70 before it and 80, 75 after it
// make a crest; 60, 80 and 80, 60 do not. Neighbours off the hand are skipped.
bool IsCrest(const Neighbourhood& around, int own, int direction) {
  bool falls = false;
  for (const int steps : kNeighbourSteps) {
    const auto texture = around.TextureAt(kStepAcross[direction], steps);
    if (!texture) continue;
    if (*texture > own) return false;
    if (std::abs(steps) == 1 && *texture < own) falls = true;
  }
  return falls;
}

void InitEdgePoints(const HandTexture& hand, std::span<PalmEdgePoint> points) {
  for (PalmEdgePoint& point : points) {
    const Neighbourhood around(hand, point.position);
    int bestSum = 0;
    for (int direction = 0; direction < kDirections; ++direction) {
      const int sum = SumAlong(around, direction);
      if (sum <= bestSum) continue;
      bestSum = sum;
      point.direction = direction;
    }
    if (bestSum == 0) continue;
    const int own = hand.texture(point.position.x, point.position.y);
    // The mean of five pixels, rounded down. `TraceRidges` rates live points anew, but those
    // marked inside before it keep this value for `CalcValueFloor`.
    point.value = (bestSum + own) / int{kNeighbourSteps.size() + 1};
    if (IsCrest(around, own, point.direction)) point.state = EdgeState::kLive;
  }
}

void SetEllipseCoordinates(const PalmEllipse& ellipse, std::span<PalmEdgePoint> points) {
  const EllipseFrame frame(ellipse);
  for (PalmEdgePoint& point : points) {
    if (point.state != EdgeState::kLive) continue;
    const double dx = point.position.x - ellipse.centreX;
    const double dy = point.position.y - ellipse.centreY;
    const EllipseCoordinates coordinates = frame.OfOffset(dx, dy);
    const double radius = coordinates.Radius();
    point.imageAngle = CalcAngleBin(dx, dy);
    point.ellipticAngle = CalcAngleBin(coordinates.u, coordinates.v);
    point.radius = Round(std::min(kRadiusScale * radius, kMaxScaledRadius));
    if (radius < kInnerRadius) point.state = EdgeState::kInside;
    if (radius > kOuterRadius) point.state = EdgeState::kOutside;
  }
}

/// A run of a ring of points sorted by elliptic angle, with the statistics of their radii. It never closes on
/// itself. Indices run on beyond both ends of the ring.
class AngularWindow {
 public:
  explicit AngularWindow(std::span<PalmEdgePoint* const> ring)
      : ring_(ring), size_(static_cast<int>(ring.size())) {}

  /// Slides on to point `index`. False when the run would have to close: all other points lie just before it.
  bool MoveTo(int index) {
    // The window starts empty, so point 0 is always built backward here, as is a later point that
    // the run does not reach. Calls must come with rising indices, since the loops below only move
    // the ends forward.
    if (index >= end_ && !Rebuild(index)) return false;
    while (first_ < index && !WithinReach(first_, index)) Count(first_++, -1);
    while (end_ - first_ < size_ - 1 && WithinReach(index, end_)) Count(end_++, 1);
    return true;
  }

  // The point itself is part of the run, so below two points there is nothing to compare it with.
  // Only small radii are rejected. With mean 256 and deviation 10, the limit is 256 - 51.2 + 0.5,
  // cut to 205: radius 204 is an outlier, 205 is not.
  bool IsOutlier(int radius) const {
    const int points = end_ - first_;
    if (points < 2) return false;
    const double mean = sum_ / points;
    const double deviation = std::sqrt(std::max(squares_ / points - Square(mean), 0.0));
    return radius < Truncate(mean - kOutlierDeviations * std::max(deviation, kMinRadiusDeviation) + 0.5);
  }

 private:
  const PalmEdgePoint& At(int index) const { return *ring_[(index + size_) % size_]; }

  bool WithinReach(int from, int to) const {
    // Measured only in the sense of rising angle, and across bin 0: from 250 to 10 is 16 bins,
    // from 10 to 250 is 240.
    return (At(to).ellipticAngle - At(from).ellipticAngle + kAngleBins) % kAngleBins <= kAngularReach;
  }

  void Count(int index, double sign) {
    sum_ += sign * At(index).radius;
    squares_ += sign * Square(At(index).radius);
  }

  bool Rebuild(int index) {
    first_ = end_ = index + 1;
    sum_ = squares_ = 0;
    while (end_ - first_ < size_ && WithinReach(first_ - 1, index)) Count(--first_, 1);
    // A full ring means that the run would close on itself; a ring of one point always does.
    return end_ - first_ < size_;
  }

  std::span<PalmEdgePoint* const> ring_;
  int size_;
  int first_ = 0;
  int end_ = 0;
  double sum_ = 0;
  double squares_ = 0;
};

/// Follows ridges from one live point to the next.
class RidgeTracer {
 public:
  struct Trace {
    int steps = 0;
    int sum = 0;  ///< Of the texture stepped on.
  };

  RidgeTracer(ImageView texture, std::span<const PalmEdgePoint> points)
      : texture_(texture), directions_(texture.GetSize(), kNoRidge) {
    for (const PalmEdgePoint& point : points) {
      if (point.state != EdgeState::kLive) continue;
      directions_(point.position.x, point.position.y) = static_cast<uint8_t>(point.direction);
    }
  }

  void Forget(PixelPosition position) { directions_(position.x, position.y) = kNoRidge; }

  /// `sense` is 1 along `direction` and -1 against it.
  Trace Follow(PixelPosition position, int direction, int sense) const {
    Trace trace;
    // A pixel that is jumped over counts neither as a step nor in the sum. `direction` stays that
    // of the starting point, so a trace cannot curl back.
    for (int jumps = 0; trace.steps < kMaxTraceSteps; ++trace.steps) {
      auto next = FindNext(position, direction, sense);
      // A gap is bridged by looking on from the pixel straight ahead, at most twice in one trace.
      if (!next && ++jumps <= kMaxTraceJumps) {
        next = FindNext(Moved(position, kStepAlong[direction], sense), direction, sense);
      }
      if (!next) break;
      position = *next;
      trace.sum += texture_(position.x, position.y);
    }
    return trace;
  }

 private:
  static constexpr uint8_t kNoRidge = kDirections;

  /// The strongest of the three neighbours ahead that lies on a ridge which does not cross this one.
  std::optional<PixelPosition> FindNext(PixelPosition from, int direction, int sense) const {
    const int crossing = (direction + kDirections / 2) % kDirections;
    std::optional<PixelPosition> best;
    for (int turned = direction - 1; turned <= direction + 1; ++turned) {
      const int wrapped = (turned + kDirections) % kDirections;
      // Directions repeat after half a turn, where the step reverses. From direction 0, the turn
      // to -1 becomes 3, whose step (-1, 1) points back, so it is taken as (1, -1).
      const PixelPosition next = Moved(from, kStepAlong[wrapped], wrapped == turned ? sense : -sense);
      if (!directions_.Contains(next.x, next.y)) continue;
      if (directions_(next.x, next.y) == kNoRidge || directions_(next.x, next.y) == crossing) continue;
      if (!best || texture_(next.x, next.y) > texture_(best->x, best->y)) best = next;
    }
    return best;
  }

  ImageView texture_;
  Image directions_;
};

// Points are taken in the order given, and a dropped one is forgotten at once. Later traces cannot
// step on it, while earlier ones keep the rating they got with it, so the outcome depends on the
// order of `points`.
void TraceRidges(ImageView texture, std::span<PalmEdgePoint> points) {
  RidgeTracer tracer(texture, points);
  for (PalmEdgePoint& point : points) {
    if (point.state != EdgeState::kLive) continue;
    const auto backward = tracer.Follow(point.position, point.direction, -1);
    const auto forward = tracer.Follow(point.position, point.direction, 1);
    const int length = backward.steps + 1 + forward.steps;
    if (length >= kMinRidgeLength) {
      point.value = (backward.sum + texture(point.position.x, point.position.y) + forward.sum) / length;
    } else {
      point.state = EdgeState::kDropped;
      tracer.Forget(point.position);
    }
  }
}

/// The strongest ridge inside the palm; their upper quartile when that would cost half of the live points.
int CalcValueFloor(std::span<const PalmEdgePoint> points) {
  Histogram inside{};
  int strongest = 0;
  for (const PalmEdgePoint& point : points) {
    if (point.state != EdgeState::kInside) continue;
    ++inside[point.value];
    strongest = std::max(strongest, point.value);
  }
  int live = 0;
  int stronger = 0;
  for (const PalmEdgePoint& point : points) {
    if (point.state != EdgeState::kLive) continue;
    ++live;
    if (point.value > strongest) ++stronger;
  }
  // Without inside points the floor is 0 and the live points all exceed it, so the quartile is
  // never taken of an empty histogram. The half is rounded down: of 9 live points, 4 suffice.
  if (stronger >= live / 2) return strongest;

  constexpr double kUpperQuartile = 0.75;
  CalcCumulative(inside);
  return FindLowerShareLevel(inside, kUpperQuartile);
}

void DropWeakEdgePoints(std::span<PalmEdgePoint> points, int valueFloor) {
  for (PalmEdgePoint& point : points) {
    if (point.state == EdgeState::kLive && point.value <= valueFloor) point.state = EdgeState::kDropped;
  }
}

}  // namespace

int CalcAngleBin(double dx, double dy) {
  if (dx == 0 && dy == 0) return 0;
  const double angle = std::atan2(dy, dx);
  // The remainder joins the ends of the turn: 359.5° rounds to bin 256, which is bin 0. The offset
  // (0, -1) gives 270° and so bin 192.
  return Round((angle < 0 ? angle + 2 * kPi : angle) * kAngleBins / (2 * kPi)) % kAngleBins;
}

void RejectRadialOutliers(std::span<PalmEdgePoint> points) {
  EngineVector<PalmEdgePoint*> ring;
  ring.reserve(points.size());
  for (PalmEdgePoint& point : points) {
    if (point.state == EdgeState::kLive) ring.push_back(&point);
  }
  // The address breaks ties in angle, so equal angles keep the order of `points`.
  std::ranges::sort(ring, {},
                    [](const PalmEdgePoint* point) { return std::pair(point->ellipticAngle, point); });

  AngularWindow window(ring);
  for (int i = 0; i < std::ssize(ring) && window.MoveTo(i); ++i) {
    // A rejected point stays in the ring with its radius, so it still counts in its neighbours'
    // windows. As it is marked inside and not dropped, its value also counts in `CalcValueFloor`.
    if (window.IsOutlier(ring[i]->radius)) ring[i]->state = EdgeState::kInside;
  }
}

EngineVector<PalmEdgePoint> SelectPalmEdgePoints(const HandTexture& hand, const Histogram& cumulative,
                                                 const PalmEllipse& ellipse, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  auto points = SortTextureOrder(hand, cumulative, FindLowerShareLevel(cumulative, 1 - kEdgePointShare));
  InitEdgePoints(hand, points);
  SetEllipseCoordinates(ellipse, points);
  RejectRadialOutliers(points);
  TraceRidges(hand.texture, points);
  DropWeakEdgePoints(points, CalcValueFloor(points));
  return points;
}

}  // namespace kel
