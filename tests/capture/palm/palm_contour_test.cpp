/*
 * Follows the palm outline from texture to mask: edge points are selected and cleared of outliers,
 * each of 32 directions gets candidate radii with costs, the cheapest closed path through them is
 * found, and the path is filled in. Several tests recompute the result by a slower direct method
 * and compare. Radii are relative to the ellipse, with 1 on the ellipse itself; edge points store
 * them as integers, where 256 stands for 1.
 */
#include "capture/palm/palm_contour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "base/numeric.h"
#include "capture/palm/contour_candidates.h"
#include "support/images.h"

namespace kel {
namespace {

constexpr Size kSize{160, 120};
// It lies in the middle of the image, so a relative radius of 1 is 40 pixels.
constexpr PalmEllipse kCircle{80, 60, 40, 40, 0};

EngineVector<PalmEdgePoint> EdgePointsOf(const Image& texture) {
  const Image mask(kSize, kMaskSet);
  // The histogram covers the whole image, and it has to be made cumulative before the selection
  // uses it.
  Histogram cumulative = CalcHistogram(texture);
  CalcCumulative(cumulative);
  ErrorRecord error;
  return SelectPalmEdgePoints({texture, mask, {}}, cumulative, kCircle, error);
}

TEST(EdgePoints, KeepLongStrongRidgesNearTheEllipse) {
  // Each ridge is drawn from its start along its step; a dot in the string leaves a gap. The two
  // ridges of texture 8 belong together: the crease inside the palm sets the strength that the one
  // near the ellipse fails to exceed. The last ridge lies 70 pixels out, at a relative radius of
  // 1.75.
  const struct {
    const char* name;
    PixelPosition start;
    PixelPosition step;
    std::string_view pixels;
    uint8_t texture;
    EdgeState state;
  } ridges[] = {
      {"across", {76, 20}, {1, 0}, "#########", 20, EdgeState::kLive},
      {"down, five long", {120, 58}, {0, 1}, "#####", 20, EdgeState::kLive},
      {"diagonal, with a gap", {49, 85}, {1, 1}, "###.###", 20, EdgeState::kLive},
      {"the other diagonal", {111, 85}, {-1, 1}, "######", 20, EdgeState::kLive},
      {"four long", {40, 58}, {0, 1}, "####", 20, EdgeState::kDropped},
      {"a crease", {76, 50}, {1, 0}, "#########", 8, EdgeState::kInside},
      {"no stronger than the crease", {76, 100}, {1, 0}, "#########", 8, EdgeState::kDropped},
      {"far out", {10, 50}, {0, 1}, "#########", 20, EdgeState::kOutside},
  };
  Image texture(kSize);
  // Remembers which ridge a pixel belongs to, so that each returned point can be checked against
  // its own row of the table.
  Plane<int> ridgeAt(kSize);
  for (int r = 0; r < std::ssize(ridges); ++r) {
    for (int i = 0; i < std::ssize(ridges[r].pixels); ++i) {
      const int x = ridges[r].start.x + i * ridges[r].step.x;
      const int y = ridges[r].start.y + i * ridges[r].step.y;
      if (ridges[r].pixels[i] == '#') texture(x, y) = ridges[r].texture;
      ridgeAt(x, y) = r;
    }
  }

  const auto points = EdgePointsOf(texture);
  // All drawn pixels come back, 9 + 5 + 6 + 6 + 4 + 9 + 9 + 9 = 57. Dropped points stay in the
  // list and differ only by their state.
  EXPECT_EQ(points.size(), 57U);
  // Strongest first; equal textures may come in any order.
  EXPECT_TRUE(std::ranges::is_sorted(
      points, std::greater(), [&](const PalmEdgePoint& p) { return texture(p.position.x, p.position.y); }));
  for (const PalmEdgePoint& point : points) {
    const auto& ridge = ridges[ridgeAt(point.position.x, point.position.y)];
    EXPECT_EQ(point.state, ridge.state) << ridge.name;
    if (point.position != PixelPosition{80, 20}) continue;
    // The point is straight above the centre. Angles run from 0 to 255 with y pointing down, so 64
    // is down and 192 is up. Its distance of 40 pixels is one full radius, 256.
    EXPECT_EQ(point.imageAngle, 192);
    EXPECT_EQ(point.radius, 256);
  }
  EXPECT_TRUE(EdgePointsOf(Image(kSize, 3)).empty());
}

TEST(EdgePoints, TheSlidingWindowRejectsWhatADirectSearchDoes) {
  test::Random random(1);
  int rejected = 0;
  for (int round = 0; round < 50; ++round) {
    std::vector<PalmEdgePoint> points(random.Int(20, 150));
    for (PalmEdgePoint& point : points) {
      // About one point in ten gets a clearly smaller radius, to give the rejection something to
      // find.
      point = {.state = EdgeState::kLive,
               .radius = random.Chance(0.1) ? random.Int(154, 240) : random.Int(240, 300),
               .ellipticAngle = random.Int(0, 255)};
    }
    RejectRadialOutliers(points);
    for (const PalmEdgePoint& point : points) {
      double count = 0;
      double sum = 0;
      double squares = 0;
      for (const PalmEdgePoint& other : points) {
        // Angles wrap at 256, and the narrowing to eight bits takes the short way round: between
        // 250 and 5 the difference −245 becomes 11.
        if (std::abs(static_cast<int8_t>(other.ellipticAngle - point.ellipticAngle)) > 32) continue;
        ++count;
        sum += other.radius;
        squares += Square(other.radius);
      }
      // Rejected points still count in the sums, so the result does not depend on the order of the
      // points. The deviation is at least 25.6, a tenth of the radius: around a mean of 256,
      // nothing from Round(256 − 51.2) = 205 upwards is rejected. The point itself is in its
      // window, so the count is never 0.
      const double deviation = std::sqrt(std::max(squares / count - Square(sum / count), Square(25.6)));
      const bool outlier = point.radius < Round(sum / count - 2 * deviation);
      ASSERT_EQ(point.state, outlier ? EdgeState::kInside : EdgeState::kLive);
      rejected += outlier ? 1 : 0;
    }
  }
  // Without enough rejections the comparison above would prove little.
  EXPECT_GT(rejected, 50);
}

TEST(ContourCandidates, CostWhatTheVotesTheGreyStepAndTheEllipseSay) {
  // Eight points straight down and eight straight up, in the bin of radius 0.8, give those directions 32
  // votes and their neighbours 8: 3 on average. The grey level steps by half its range on the right, and the
  // hand ends early on the left.
  std::vector<PalmEdgePoint> points;
  // Each group votes 32 for its own direction and 8 for both neighbours, so the average is 2 × (32
  // + 8 + 8) / 32 = 3.
  for (const int angle : {64, 192}) {
    points.insert(points.end(), 8, {.state = EdgeState::kLive, .imageAngle = angle, .radius = 208});
  }
  // The half image has its centre at (40, 30) and a radius of 20, so the step at column 60 falls
  // on relative radius 1 to the right. It measures (228 − 100) / 256 = 0.5. To the left, even
  // radius 0.8 ends at column 48, outside the mask that begins at 50.
  const SegmentedHand hand{.halfImage = test::WithBox(Image({80, 60}, 100), {60, 0, 20, 60}, 228),
                           .dilatedMask = test::WithBox(Image(kSize), {50, 0, 110, 120})};
  const ContourCandidates candidates = BuildContourCandidates(hand, kCircle, points);

  // Votes are divided by the mean of the direction's own votes and the average.
  constexpr double kOwnScale = (32 + 3) / 2.0;
  constexpr double kNeighbourScale = (8 + 3) / 2.0;
  // Directions count clockwise on the image: 0 is right, 8 down, 16 left and 24 up. Candidates run
  // from 0.8 to 1.2 in seven steps, so index 3 is the ellipse itself. The term 0.04 is the squared
  // distance from it, (1 − 0.8)². A direction without a radius on the hand gets the single
  // candidate 1 at no cost.
  const struct {
    const char* name;
    int direction, count, index;
    double radius, cost;
  } cases[] = {
      {"down, on the ridge", 8, 7, 0, 0.8, 0.04 - 32 * 3.0 / 15 / kOwnScale},
      {"down, past the ridge", 8, 7, 3, 1, 32 * 0.3 / kOwnScale},
      {"up, on the ridge", 24, 7, 0, 0.8, 0.04 - 32 * 3.0 / 9 / kOwnScale},
      {"up, past the ridge: the most there is", 24, 7, 3, 1, 1},
      {"nearly up, on the ridge", 23, 7, 0, 0.8, 0.04 - 8 * 3 / 9.75 / kNeighbourScale},
      {"right, on the step", 0, 7, 3, 1, -0.2 * 0.5},
      {"right, past the step", 0, 7, 6, 1.2, 0.04},
      {"left, with no radius on the hand", 16, 1, 0, 1, 0},
  };
  for (const auto& c : cases) {
    const DirectionCandidates& direction = candidates[c.direction];
    ASSERT_EQ(direction.count, c.count) << c.name;
    EXPECT_NEAR(direction.candidate[c.index].radius, c.radius, 1e-12) << c.name;
    EXPECT_NEAR(direction.candidate[c.index].cost, c.cost, 1e-12) << c.name;
  }
}

// The grey-level step of the half image at each candidate, against the map built in two passes: the step
// across each pixel along its ray, and then, for the pixels too near the border for that, in raster order,
// the first value on the way to the centre. A wide ellipse puts candidates next to the borders.
TEST(ContourCandidates, BorderPixelsBorrowTheGreyStepFromNearerTheCentre) {
  constexpr PalmEllipse kWide{80, 60, 70, 70, 0};
  constexpr Size kHalf{80, 60};
  test::Random random(5);
  const Image rough = test::MakePlane(kHalf, [&](int, int) { return random.Int(0, 255); });
  const Image even(kHalf, 100);
  const Image hand(kSize, kMaskSet);

  // The map has half the resolution of the ellipse, so the centre is halved too.
  const double cx = kWide.centreX / 2;
  const double cy = kWide.centreY / 2;
  // Truncation works toward zero, so a coordinate such as −1.2 becomes 0 and still counts as
  // inside the image, where rounding down would put it outside.
  const auto nearest = [](double v) { return static_cast<int>(std::trunc(v + 0.5)); };
  std::vector<double> map(kHalf.Area());
  const auto at = [&](int x, int y) -> double& { return map[y * kHalf.width + x]; };
  for (int y = 0; y < kHalf.height; ++y) {
    for (int x = 0; x < kHalf.width; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      // The centre has no direction outwards; its step stays 0.
      if (d == 0) continue;
      const double ox = 3 * (x - cx) / d;
      const double oy = 3 * (y - cy) / d;
      const int x1 = nearest(x + ox), y1 = nearest(y + oy), x2 = nearest(x - ox), y2 = nearest(y - oy);
      // A step needs the pixels three away on both sides. The value −1 marks those that lack one,
      // for the second pass.
      at(x, y) = rough.Contains(x1, y1) && rough.Contains(x2, y2)
                     ? std::abs(rough(x1, y1) - rough(x2, y2)) / 256.0
                     : -1;
    }
  }
  // Values are filled in place and in raster order, so a pixel can borrow what an earlier one has
  // just borrowed, but not from a marked pixel that comes later. Another order would give other
  // values.
  int borrowed = 0;
  for (int y = 0; y < kHalf.height; ++y) {
    for (int x = 0; x < kHalf.width; ++x) {
      if (at(x, y) >= 0) continue;
      ++borrowed;
      const double d = std::hypot(x - cx, y - cy);
      // Stays 0 if none of the three pixels toward the centre has a value.
      double value = 0;
      for (int k = 1; k <= 3; ++k) {
        const int x1 = nearest(x - k * (x - cx) / d), y1 = nearest(y - k * (y - cy) / d);
        if (rough.Contains(x1, y1) && at(x1, y1) >= 0) {
          value = at(x1, y1);
          break;
        }
      }
      at(x, y) = value;
    }
  }
  ASSERT_GT(borrowed, 0);

  // Both runs share ellipse and mask and have no edge points, so their costs differ only by the
  // grey step, which lowers the cost by 0.2 times its value.
  const ContourCandidates withSteps =
      BuildContourCandidates({.halfImage = rough, .dilatedMask = hand}, kWide, {});
  const ContourCandidates without =
      BuildContourCandidates({.halfImage = even, .dilatedMask = hand}, kWide, {});
  int nearBorder = 0;
  for (int direction = 0; direction < kContourDirections; ++direction) {
    ASSERT_EQ(withSteps[direction].count, without[direction].count);
    for (int i = 0; i < withSteps[direction].count; ++i) {
      const ContourCandidate& candidate = withSteps[direction].candidate[i];
      // Candidate points are in full-size pixels: they are rounded first and halved afterwards.
      const int x = nearest(candidate.point.x) / 2;
      const int y = nearest(candidate.point.y) / 2;
      if (x < 3 || y < 3 || x >= kHalf.width - 3 || y >= kHalf.height - 3) ++nearBorder;
      EXPECT_NEAR(without[direction].candidate[i].cost - candidate.cost, 0.2 * at(x, y), 1e-12)
          << direction << " " << i;
    }
  }
  // Makes sure that some candidates really used a borrowed value's neighbourhood at the border.
  EXPECT_GT(nearBorder, 4);
}

// The reference cost of a closed ring: each candidate's own cost, 0.4 times each change of radius,
// and a penalty for each bend. Indices wrap, so the last points are joined to the first.
double RingCost(const std::vector<ContourCandidate>& ring) {
  double cost = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const ContourCandidate& a = ring[i];
    const ContourCandidate& b = ring[(i + 1) % ring.size()];
    const ContourCandidate& c = ring[(i + 2) % ring.size()];
    // The argument of the quotient of two successive steps is the angle between them, in units of
    // 90°. Bending up to 90° around the palm is free. A bend the other way costs its size up to 1,
    // so 45° costs 0.5; a forward bend of 120° costs the excess, 1/3.
    const double turn = std::arg(std::complex(c.point.x - b.point.x, c.point.y - b.point.y) /
                                 std::complex(b.point.x - a.point.x, b.point.y - a.point.y)) /
                        (kPi / 2);
    cost += a.cost + 0.4 * std::abs(a.radius - b.radius) +
            (turn < 0 ? std::min(-turn, 1.0) : std::max(turn - 1, 0.0));
  }
  return cost;
}

TEST(ContourPath, IsTheCheapestOfAllRings) {
  // Eight neighbouring directions have three candidates each. With no choice at the start, the search is
  // exact.
  test::Random random(2);
  for (int round = 0; round < 6; ++round) {
    const int start = random.Int(0, kContourDirections - 1);
    // The free directions come either right after the start or near the end of the ring, where the
    // path has to close.
    const int firstFree = round % 2 == 0 ? 1 : 23;
    ContourCandidates candidates;
    for (int n = 0; n < kContourDirections; ++n) {
      const int direction = (start + n) % kContourDirections;
      const double angle = direction * 2 * kPi / kContourDirections;
      candidates[direction].count = n >= firstFree && n < firstFree + 8 ? 3 : 1;
      for (ContourCandidate& candidate : candidates[direction].candidate) {
        const double radius = random.Real(0.6, 1.2);
        candidate = {radius, {radius * std::cos(angle), radius * std::sin(angle)}, random.Real(-0.4, 0.4)};
      }
    }

    ContourRadii cheapest{};
    double lowestCost = INFINITY;
    // Eight directions with three candidates give 3 to the power of 8 = 6561 rings. The number is
    // read in base 3, one digit per free direction; directions with one candidate use up no digit.
    for (int choices = 0; choices < 6561; ++choices) {
      std::vector<ContourCandidate> ring;
      int digits = choices;
      for (const DirectionCandidates& direction : candidates) {
        ring.push_back(direction.candidate[digits % direction.count]);
        digits /= direction.count;
      }
      const double cost = RingCost(ring);
      if (cost >= lowestCost) continue;
      lowestCost = cost;
      std::ranges::transform(ring, cheapest.begin(), &ContourCandidate::radius);
    }
    // The radii are copied from the candidates, not calculated, so exact equality is justified.
    EXPECT_EQ(FindContourPath(candidates, start), cheapest) << round;

    // Makes the start and the two directions before it by far the cheapest; the last of the three
    // must be chosen. Adding 32 keeps the index from going negative. This changes the candidates,
    // so it has to follow the path check.
    for (int back = 0; back < 3; ++back) candidates[(start + 32 - back) % 32].candidate[0].cost = -10;
    EXPECT_EQ(ChooseStartDirection(candidates), start);
  }
}

TEST(PalmContour, FollowsTheInnerOfTwoRidgesAndTheEllipseWithoutAny) {
  const SegmentedHand hand{.halfImage = Image({80, 60}, 100), .dilatedMask = Image(kSize, kMaskSet)};
  const auto expectDisc = [&](std::span<const PalmEdgePoint> points, double radius, double tolerance) {
    ErrorRecord error;
    const Image mask = TracePalmContour(hand, kCircle, points, error);
    for (int y = 0; y < kSize.height; ++y) {
      for (int x = 0; x < kSize.width; ++x) {
        // The signed distance beyond the circle. Pixels within the tolerance may go either way;
        // the others must be set exactly when they lie inside.
        const double beyond = std::hypot(x - 80, y - 60) - radius;
        ASSERT_TRUE(std::abs(beyond) <= tolerance || (mask(x, y) != 0) == (beyond < 0)) << x << ", " << y;
      }
    }
  };
  expectDisc({}, 40, 0.5);

  std::vector<PalmEdgePoint> rings;
  for (int angle = 0; angle < kAngleBins; ++angle) {
    // The rings lie at relative radii of 0.70 and 1.13, or about 28 and 45 pixels, with a point in
    // each angle bin.
    for (const int radius : {180, 290})
      rings.push_back({.state = EdgeState::kLive, .imageAngle = angle, .radius = radius});
  }
  expectDisc(rings, 40 * 180 / 256.0, 1);
}

TEST(PalmContour, InterpolatesRadiiBetweenDirections) {
  ContourRadii radii;
  radii.fill(1);
  // To the right the radius is 20 pixels, so column 100 is just inside. Pixel (109, 57) lies 29.1
  // from the centre and (110, 57) 30.1, on either side of the interpolated (20 + 40) / 2 = 30.
  radii[0] = 0.5;
  const Image mask = RasterisePalmContour(kSize, kCircle, radii);
  EXPECT_NE(mask(100, 60), 0);
  EXPECT_EQ(mask(101, 60), 0);
  for (const int y : {57, 63}) {  // Half way to the neighbouring directions, the radius is 30.
    EXPECT_NE(mask(109, y), 0);
    EXPECT_EQ(mask(110, y), 0);
  }
}

// Every pixel by its own elliptic radius and angle bin, the centre on a pixel (so that some pixels lie on the
// axes and diagonals) and between pixels, the radii smooth and jagged.
TEST(PalmContour, FillsEveryPixelWithinTheInterpolatedRadius) {
  test::Random random(4);
  for (const PalmEllipse ellipse : {PalmEllipse{80, 60, 40, 40, 0},
                                    {81.3, 57.8, 48, 31, 0.4},
                                    {70.5, 66.5, 45, 25, -1.2},
                                    {20, 100, 60, 44, 1.5}}) {
    for (const double jag : {0.05, 0.5}) {
      ContourRadii radii;
      for (double& radius : radii) radius = 1 + random.Real(-jag, jag);
      std::array<double, kAngleBins> byAngle;
      for (int bin = 0; bin < kAngleBins; ++bin) {
        // 256 angle bins share 32 directions, 8 each. Bin 13 lies five eighths of the way from
        // direction 1 to 2 and gets (3 × r1 + 5 × r2) / 8; the last eight bins lead back to
        // direction 0.
        const int direction = bin / 8;
        byAngle[bin] = ((8 - bin % 8) * radii[direction] + bin % 8 * radii[(direction + 1) % 32]) / 8;
      }
      const EllipseFrame frame(ellipse);
      const Image expected = test::MakeMask(kSize, [&](int x, int y) {
        // The radius is measured in the ellipse's own frame, but the angle is that of the plain
        // offset in the image, so turning the ellipse does not turn the directions.
        return frame.OfPixel(x, y).Radius() <=
               byAngle[CalcAngleBin(x - ellipse.centreX, y - ellipse.centreY)];
      });
      EXPECT_EQ(RasterisePalmContour(kSize, ellipse, radii), expected) << ellipse.centreX << " " << jag;
    }
  }
}

}  // namespace
}  // namespace kel
