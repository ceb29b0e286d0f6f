/*
 * Masks the bright pixels in an annulus around the image centre, joins them into labelled spots
 * and reduces each spot of plausible area to its centroid. Every three centroids then propose a
 * circle, and the capture is flagged when the spots near one such circle occupy enough of eight
 * directions. Too many spots flag it at once, before any circle is computed. The steps pass their
 * results on by value and keep no state between calls.
 */
#include "checks/ring_check.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <span>

#include "base/numeric.h"
#include "base/small_matrix.h"
#include "checks/centre_window.h"
#include "checks/label_sums.h"
#include "imaging/labelling.h"

namespace kel {
namespace {

constexpr int kMaxCircles = 4096;
constexpr int kDirections = 8;

/// The check's own, shortened π decides which side of 15 degrees a spot falls on.
constexpr double kShortPi = 3.1415926;
constexpr double kShortHalfPi = 1.5707963;
// 15 degrees to either side of directions 45 degrees apart, which leaves gaps of 15 degrees that
// belong to no direction.
constexpr double kDirectionTolerance = 0.2617993833333333;

/// Whole pixels, held as doubles so that the distance to a far-off circle centre cannot overflow.
using Spot = Vec2;

struct RingCircle {
  Spot centre;
  double radius = 0;
};

// Truncates after adding a half: 2.7 gives 3, but -2.7 gives -2. Circle centres can have negative
// coordinates, so `std::round` would move some of them.
double NearestWhole(double value) { return std::trunc(value + 0.5); }

Spot CentreOf(ImageView image) { return PixelPoint(image.Width() / 2, image.Height() / 2); }

/// The mask of the bright pixels in the annulus; none when there is no such pixel.
std::optional<ModuleImage> MakeAnnulusMask(ImageView image, const RingCheckParams& params) {
  const Spot centre = CentreOf(image);
  const double nearest = Square<double>(params.innerRadius);
  const double farthest = Square<double>(params.outerRadius);
  std::optional<ModuleImage> mask;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      if (image(x, y) < params.greyThreshold) continue;
      const double distance = SquaredNorm(PixelPoint(x, y) - centre);
      if (distance < nearest || distance > farthest) continue;
      // Created at the first hit, so that an image without bright pixels in the annulus returns
      // none and skips the labelling.
      if (!mask) mask.emplace(image.GetSize());
      (*mask)(x, y) = kMaskSet;
    }
  }
  return mask;
}

/// The labels of a plausible area, in rising order.
ModuleVector<int> FilterLabelsByArea(const LabelledRegions& regions, const RingCheckParams& params) {
  ModuleVector<int> valid;
  // Label 0 is the background and never counts as a spot.
  for (int label = 1; label < regions.count; ++label) {
    const int area = regions.areas[label];
    // Both limits belong to the range. A negative minimum lets every area through by itself; a
    // negative maximum needs the test of its own.
    if (area >= params.minLabelArea && (params.maxLabelArea < 0 || area <= params.maxLabelArea)) {
      valid.push_back(label);
    }
  }
  return valid;
}

// Keeps the order of `wanted`. The labels index the sums directly, and each must own at least one
// pixel, because its area is the divisor.
ModuleVector<Spot> CalcLabelCentroids(ImageView labels, std::span<const int> wanted) {
  const auto sums = SumLabelCoordinates(labels);
  ModuleVector<Spot> centroids;
  for (const int label : wanted) {
    const LabelSum& sum = sums[label];
    const auto area = static_cast<double>(sum.area);
    centroids.push_back(
        {NearestWhole(static_cast<double>(sum.x) / area), NearestWhole(static_cast<double>(sum.y) / area)});
  }
  return centroids;
}

/// The circle through three spots, in whole pixels; none when they lie on a line.
std::optional<RingCircle> CircleThrough(Spot a, Spot b, Spot c) {
  // Four times the signed area of the triangle. The spots are whole numbers, so the comparison
  // with 0 is exact at image coordinates and needs no tolerance.
  const double determinant = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
  if (determinant == 0) return std::nullopt;
  const double aa = SquaredNorm(a);
  const double bb = SquaredNorm(b);
  const double cc = SquaredNorm(c);
  // For (0,0), (4,0) and (0,4) the determinant is 32 and both numerators are 64, which puts the
  // centre at (2,2). The radius, 2.83, becomes 3.
  const Spot centre{NearestWhole((aa * (b.y - c.y) + bb * (c.y - a.y) + cc * (a.y - b.y)) / determinant),
                    NearestWhole((aa * (c.x - b.x) + bb * (a.x - c.x) + cc * (b.x - a.x)) / determinant)};
  // Measured from the rounded centre to the first spot, so the other two may lie slightly off the
  // circle.
  return RingCircle{centre, NearestWhole(Length(a - centre))};
}

/// The first `kMaxCircles` circles through three spots that lie around the image centre.
ModuleVector<RingCircle> FindRingCircles(std::span<const Spot> spots, Spot imageCentre,
                                         const RingCheckParams& params) {
  const auto isRing = [&](const RingCircle& circle) {
    return SquaredNorm(circle.centre - imageCentre) <= Square<double>(params.innerRadius) &&
           circle.radius >= params.innerRadius && circle.radius <= params.outerRadius;
  };
  ModuleVector<RingCircle> circles;
  // Visits each triple once. The default limit of 15 spots gives at most 455 triples; the cap on
  // circles can matter only from 31 spots on, which give 4495.
  for (size_t i = 0; i < spots.size(); ++i) {
    for (size_t j = i + 1; j < spots.size(); ++j) {
      for (size_t k = j + 1; k < spots.size(); ++k) {
        const auto circle = CircleThrough(spots[i], spots[j], spots[k]);
        if (circle && isRing(*circle)) circles.push_back(*circle);
        // The first ones are judged: to find none here would let more spots flag the capture less.
        if (circles.size() == kMaxCircles) return circles;
      }
    }
  }
  return circles;
}

/// Which of the eight directions, anticlockwise from the right, leads from `centre` to `spot`, if any.
std::optional<int> DirectionOf(Spot spot, Spot centre) {
  const double vertical = spot.y < centre.y ? kShortHalfPi : -kShortHalfPi;
  // Rows grow downwards, hence the swapped vertical difference. A spot straight above or below
  // takes the shortened constant instead of the exact angle from `atan2`; one on the centre itself
  // counts as below.
  const double angle = spot.x == centre.x ? vertical : std::atan2(centre.y - spot.y, spot.x - centre.x);
  for (int direction = 0; direction < kDirections; ++direction) {
    double reference = direction * kShortPi / 4;
    // Brings directions 5 to 7 into the negative half, where `atan2` reports them; direction 4
    // stays at +π.
    if (reference > kShortPi) reference -= 2 * kShortPi;
    // The second term closes the seam at the left: an angle of -3.1 is 6.24 away from +π, but only
    // 0.04 after a full turn is added.
    const double gap = std::min(std::abs(angle - reference), std::abs(angle + 2 * kShortPi - reference));
    if (gap <= kDirectionTolerance) return direction;
  }
  return std::nullopt;
}

// Tests all spots, not just the three that gave the circle. Several spots in one direction count
// once.
int CountOccupiedDirections(const RingCircle& circle, std::span<const Spot> spots, int tolerance) {
  std::bitset<kDirections> occupied;
  for (const Spot& spot : spots) {
    const double distance = SquaredNorm(spot - circle.centre);
    if (distance < Square(circle.radius - tolerance) || distance > Square(circle.radius + tolerance)) {
      continue;
    }
    if (const auto direction = DirectionOf(spot, circle.centre)) occupied[*direction] = true;
  }
  return static_cast<int>(occupied.count());
}

RingCheckResult JudgeSpots(const LabelledRegions& regions, const RingCheckParams& params) {
  const ModuleVector<int> valid = FilterLabelsByArea(regions, params);
  RingCheckResult result{.validLabels = static_cast<int>(valid.size())};
  // Here no circles are sought, and the counts are set to their upper limits to go with the
  // verdict.
  if (params.maxValidLabels >= 1 && result.validLabels > params.maxValidLabels) {
    result.verdict = CheckVerdict::kFlagged;
    result.circles = kMaxCircles;
    result.occupiedDirections = kDirections;
    return result;
  }

  const ModuleVector<Spot> spots = CalcLabelCentroids(regions.labels, valid);
  for (const RingCircle& circle : FindRingCircles(spots, CentreOf(regions.labels), params)) {
    ++result.circles;
    // The best single circle decides; directions from different circles are not added up.
    result.occupiedDirections =
        std::max(result.occupiedDirections, CountOccupiedDirections(circle, spots, params.radiusTolerance));
  }
  result.verdict = FlaggedIf(result.occupiedDirections >= params.minOccupiedDirections);
  return result;
}

}  // namespace

std::optional<RingCheckResult> CheckRingLabels(ImageView image, const RingCheckParams& params) {
  if (image.Empty() || params.innerRadius > params.outerRadius) return std::nullopt;

  RingCheckResult result;
  // Without a mask the result keeps its defaults, a pass with all counts at 0, and is still
  // traced.
  if (const auto mask = MakeAnnulusMask(image, params)) {
    // A failed labelling reaches the caller only as a missing result; its error record is dropped
    // here.
    ErrorRecord unreported;
    const auto regions = LabelConnectedRegions(*mask, {}, unreported);
    if (!regions) return std::nullopt;
    result = JudgeSpots(*regions, params);
  }
  // Must follow the judgement, whose assignment to `result` replaces the trace as well.
  result.trace.Append("[ ValidLabelNum=%d CircleCt=%d CtAngleWithCofG=%d/8 Th=%d ]", result.validLabels,
                      result.circles, result.occupiedDirections, params.minOccupiedDirections);
  return result;
}

}  // namespace kel
