#include "matching/radial_warp.h"

#include <cmath>
#include <vector>

#include "base/clipping.h"
#include "fixtures.h"
#include "matching/warp_candidates.h"
#include "support/random.h"

namespace kel::test {
namespace {

std::vector<ControlPoint> BentPoints(int count, Random& random) {
  const PalmView view = {.degrees = 5, .bend = 3};
  std::vector<ControlPoint> points;
  for (int i = 0; i < count; ++i) {
    const PalmPosition p = {static_cast<double>(random.Int(-50, 50)),
                            static_cast<double>(random.Int(-50, 50))};
    points.push_back({{p.x + 70, p.y + 70}, {std::round(view.Place(p).x), std::round(view.Place(p).y)}});
  }
  return points;
}

/// The terms of a warp at a point, in the order of its coefficients.
std::vector<long double> Terms(const std::vector<ControlPoint>& points, Vec2 p) {
  std::vector<long double> terms;
  for (const ControlPoint& control : points) {
    const long double r = std::hypot(control.source.x - p.x, control.source.y - p.y);
    terms.push_back(r == 0 ? 0 : 2 * r * r * std::log(r));
  }
  terms.insert(terms.end(), {1, p.x, p.y});
  return terms;
}

/// The x coefficients by Gauss-Jordan elimination of the system itself, in extended precision.
std::vector<long double> SolveDirectly(const std::vector<ControlPoint>& points) {
  const size_t n = points.size();
  std::vector<std::vector<long double>> rows(n + 3, std::vector<long double>(n + 4));
  for (size_t i = 0; i < n; ++i) {
    rows[i] = Terms(points, points[i].source);
    rows[i][i] = 256;
    rows[i].push_back(points[i].target.x);
    for (size_t k = n; k < n + 3; ++k) rows[k][i] = rows[i][k];
  }
  for (size_t k = 0; k < rows.size(); ++k) {
    std::swap(rows[k], *std::ranges::max_element(std::span(rows).subspan(k), {},
                                                 [k](const auto& row) { return std::abs(row[k]); }));
    for (size_t i = 0; i < rows.size(); ++i) {
      const long double factor = i == k ? 0 : rows[i][k] / rows[k][k];
      for (size_t c = 0; c < n + 4; ++c) rows[i][c] -= factor * rows[k][c];
    }
  }
  std::vector<long double> solution;
  for (size_t k = 0; k < rows.size(); ++k) solution.push_back(rows[k].back() / rows[k][k]);
  return solution;
}

TEST(RadialWarp, AgreesWithADirectSolve) {
  Random random(7);
  for (int count = 4; count <= kMaxWarpPoints; ++count) {
    const auto points = BentPoints(count, random);
    const auto expected = SolveDirectly(points);
    const EngineVector<Point> probes = Chain({45, 50}, 5, 4, 11).point;
    const auto warped = ApplyRadialWarp(FitRadialWarp(points).value(), probes);
    for (size_t i = 0; i < probes.size(); ++i) {
      const auto terms = Terms(points, ToReal(probes[i]));
      long double x = 0;
      for (size_t k = 0; k < terms.size(); ++k) x += terms[k] * expected[k];
      EXPECT_NEAR(warped[i].x, static_cast<double>(x), 0.55) << count;
    }
  }
}

bool HasControlPoints(const RadialWarp& warp, const std::vector<ControlPoint>& points) {
  return std::ranges::equal(warp.ControlPoints(), points);
}

// Points on one line leave the system singular, but not empty: it is solved all the same, and what comes out
// is either implausible or passes its points.
TEST(RadialWarp, DegenerateFitsAreMadeAndPassTheirPointsWhenPlausible) {
  Random random(8);
  for (int trial = 0; trial < 200; ++trial) {
    const Segment line = Chain({40, 100}, random.Int(0, 9), random.Int(-9, 9), random.Int(3, 9));
    std::vector<ControlPoint> points;
    for (const Point p : line.point) points.push_back({ToReal(p), {p.x + 7.0, p.y - 4.0}});
    const auto warp = FitRadialWarp(points);
    ASSERT_TRUE(warp) << trial;
    EXPECT_TRUE(HasControlPoints(*warp, points)) << trial;
    if (!IsPlausibleWarp(*warp)) continue;
    EXPECT_EQ(ApplyRadialWarp(*warp, line.point)[0], (Point{47, 96})) << trial;
  }
  EXPECT_FALSE(FitRadialWarp(BentPoints(2, random)));
  EXPECT_FALSE(FitRadialWarp(BentPoints(21, random)));
  // Sources all on x = 0 leave a column of the system empty, and so nothing to factorise.
  EXPECT_FALSE(
      FitRadialWarp(std::vector<ControlPoint>{{{0, 10}, {3, 10}}, {{0, 50}, {3, 50}}, {{0, 90}, {3, 90}}}));
}

// The normal equations square the system's condition, and for some triples of well-spread points that is
// more than doubles hold: their fit is far from the affine map through the three, and implausible. Such a fit
// adds no candidate, and nothing stands in for it.
TEST(WarpCandidates, ACandidateIsAlwaysTheFitOfItsCorrespondences) {
  const Correspondences broken = {{{160, 70}, {165, 67}}, {{130, 110}, {135, 107}}, {{110, 140}, {115, 137}}};
  std::vector<ControlPoint> points;
  for (const Correspondence c : broken) points.push_back({ToReal(c.source), ToReal(c.target)});
  const auto fit = FitRadialWarp(points);
  ASSERT_TRUE(fit);
  EXPECT_TRUE(HasControlPoints(*fit, points));
  EXPECT_EQ(fit->pointCount, 3);
  WarpCandidates candidates;
  const auto work = FitAndAddWarpCandidate(broken, candidates);
  ASSERT_TRUE(work);
  EXPECT_TRUE(HasControlPoints(*work, points));
  EXPECT_TRUE(candidates.empty());

  Random random(21);
  int added = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int dx = random.Int(-10, 10);
    const int dy = random.Int(-10, 10);
    Correspondences triple;
    points.clear();
    for (int i = 0; i < 3; ++i) {
      const Point source = {random.Byte(), random.Byte()};
      const Point target = {Clip<uint8_t>(source.x + dx + random.Int(-1, 1)),
                            Clip<uint8_t>(source.y + dy + random.Int(-1, 1))};
      triple.push_back({source, target});
      points.push_back({ToReal(source), ToReal(target)});
    }
    candidates.clear();
    static_cast<void>(FitAndAddWarpCandidate(triple, candidates));
    for (const RadialWarp& candidate : candidates) {
      EXPECT_TRUE(HasControlPoints(candidate, points)) << trial;
      ++added;
    }
  }
  EXPECT_GT(added, 15000);  // most are plausible translations
}

TEST(RadialWarp, SeedsRoundSaturateAndInvert) {
  const RadialWarp seed = RadialWarpFromAffine({1, 0, -13.5, 0, 1, 14.6});
  EXPECT_EQ(ApplyRadialWarp(seed, {{10, 240}, {31, 0}}), (EngineVector<Point>{{0, 255}, {18, 15}}));
  const AffineTransform turned = {0.98, -0.3, 41, 0.3, 0.98, -37};
  const AffineTransform inverse = FitInverseWarp(RadialWarpFromAffine(turned)).Affine();
  // Three control points one pixel apart make the worst system that matching ever solves.
  const Vec2 back = MapPointAffineExact({50, 90}, inverse);
  const Vec2 exact = MapPointAffineExact({50, 90}, InvertAffine(turned).value());
  EXPECT_LT(std::hypot(back.x - exact.x, back.y - exact.y), 0.05);
}

TEST(RadialWarp, PlausibleOnlyNearARotation) {
  EXPECT_TRUE(IsPlausibleWarp(RadialWarpFromAffine({0.9, -0.5, 30, 0.5, 0.9, 0})));
  for (const AffineTransform& odd : {AffineTransform{1.5, 0, 0, 0, 1.5, 0},
                                     {-1, 0, 0, 0, 1, 0},
                                     {1.2, 0, 0, 0, 0.85, 0},
                                     {1, 0.33, 0, 0, 1, 0}}) {
    EXPECT_FALSE(IsPlausibleWarp(RadialWarpFromAffine(odd)));
  }
}

// The determinant bounds are strict. The cases at the bounds scale the axes by factors whose product is the
// bound exactly, and close enough to each other for the axis ratio; a turned case has the square of its
// scale as its determinant.
TEST(RadialWarp, PlausibleOnlyStrictlyWithinTheDeterminantBounds) {
  const auto turned = [](double scale) {
    const double cos = scale * std::cos(0.5);
    const double sin = scale * std::sin(0.5);
    return AffineTransform{cos, -sin, 4, sin, cos, -9};
  };
  const struct {
    AffineTransform affine;
    double determinant;
    bool plausible;
  } cases[] = {
      {{0.8, 0, 0, 0, 0.8, 0}, 0.64, false},
      {{0.875, 0, 0, 0, 0.7 / 0.875, 0}, 0.7, false},
      {turned(0.8367), 0.70006689, true},
      {turned(1.1401), 1.29982801, true},
      {{1.125, 0, 0, 0, 1.3 / 1.125, 0}, 1.3, false},
      {{1.15, 0, 0, 0, 1.15, 0}, 1.3225, false},
  };
  for (const auto& [affine, determinant, plausible] : cases) {
    const auto [a, b, tx, c, d, ty] = affine;
    ASSERT_NEAR(a * d - b * c, determinant, 1e-12);
    if (determinant == 0.7 || determinant == 1.3) {
      ASSERT_EQ(a * d - b * c, determinant);  // exactly at the bound, in doubles
    }
    EXPECT_EQ(IsPlausibleWarp(RadialWarpFromAffine(affine)), plausible) << determinant;
  }
}

TEST(WarpCandidates, SkipRepeatsAndDropFarMovedPoints) {
  Correspondences pairs = {{{20, 20}, {21, 20}}, {{120, 20}, {134, 20}}, {{20, 120}, {21, 120}}};
  WarpCandidates candidates;
  const RadialWarp warp = FitAndAddWarpCandidate(pairs, candidates).value();
  EXPECT_FALSE(FitAndAddWarpCandidate(pairs, candidates));
  EXPECT_EQ(candidates.size(), 1U);
  DropDisplacedCorrespondences(warp, 14, pairs);
  EXPECT_EQ(pairs.size(), 3U);
  DropDisplacedCorrespondences(warp, 13, pairs);
  EXPECT_EQ(pairs, (Correspondences{{{20, 20}, {21, 20}}, {{20, 120}, {21, 120}}}));
}

}  // namespace
}  // namespace kel::test
