#include "geometry/pose/surface_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/numeric.h"
#include "geometry/pose/fit_terms.h"
#include "geometry/pose/newton_step.h"
#include "geometry/pose/rotation.h"
#include "support/memory_watch.h"
#include "support/random.h"

namespace kel {
namespace {

using enum SurfaceVariant;

double Distance(Vec3 a, Vec3 b) { return std::sqrt(SquaredNorm(a - b)); }

// A sheet of 80 × 60 about (0, 0, 50). Rays along +z may enter it.
SurfaceGrid BumpyGrid(SurfaceVariant variant, double bumps) {
  SurfaceGrid grid;
  for (int i = 0; i <= kSurfaceCellsU; ++i) {
    for (int j = 0; j <= kSurfaceCellsV; ++j) {
      const double x = 10 * (i - 4) + bumps * std::sin(j) / 2;
      grid[i][j] = {variant == kDirect ? x : -x, 10.0 * (j - 3), 50 + bumps * std::sin(0.9 * i + 0.6 * j)};
    }
  }
  return grid;
}

TEST(SurfaceModel, PassesThroughItsGridWithoutAKink) {
  const SurfaceGrid grid = BumpyGrid(kDirect, 3);
  const SurfaceModel surface = BuildSurfaceModel(kDirect, grid);
  for (int i = 0; i <= kSurfaceCellsU; ++i) {
    for (int j = 0; j <= kSurfaceCellsV; ++j) {
      EXPECT_LT(Distance(EvaluateSurface(surface, PixelPoint(i, j)), grid[i][j]), 1e-12);
      const auto before = DifferentiateSurface(surface, PixelPoint(i, j) - Vec2{1e-9, 1e-9});
      const auto after = DifferentiateSurface(surface, PixelPoint(i, j) + Vec2{1e-9, 1e-9});
      using D = SurfaceDerivatives;
      for (const auto part : {&D::point, &D::u, &D::v, &D::uu, &D::uv, &D::vv}) {
        EXPECT_LT(Distance(before.*part, after.*part), 1e-6);
      }
    }
  }
  // A doubled control point at the border makes the second derivative there twice the first.
  const SurfaceDerivatives border = DifferentiateSurface(surface, {0, 2.5});
  EXPECT_LT(Distance(border.uu, 2 * border.u), 1e-11);
}

TEST(RayIntersection, FindsThePointThatARayWasAimedAt) {
  test::Random random(1);
  ErrorRecord error;
  for (const SurfaceVariant variant : {kDirect, kMirrored}) {
    const SurfaceModel surface = BuildSurfaceModel(variant, BumpyGrid(variant, 2));
    for (int trial = 0; trial < 500; ++trial) {
      const Vec2 uv{random.Real(0.01, 7.99), random.Real(0.01, 5.99)};
      const Vec3 origin{random.Real(-20, 20), random.Real(-20, 20), 0};
      const auto hit = IntersectSurface(surface, origin, EvaluateSurface(surface, uv) - origin, error);
      ASSERT_TRUE(hit) << uv.x << ", " << uv.y;
      EXPECT_LT(SquaredNorm(*hit - uv), 1e-20);
    }
  }
  EXPECT_FALSE(error.set);
}

TEST(RayIntersection, MissesFromTheWrongSideAndBesideTheSurface) {
  const SurfaceModel flat = BuildSurfaceModel(kDirect, BumpyGrid(kDirect, 0));
  ErrorRecord error;
  EXPECT_LT(SquaredNorm(IntersectSurface(flat, {10, -10, 0}, {0, 0, 3}, error).value() - Vec2{5, 2}), 1e-20);
  EXPECT_FALSE(IntersectSurface(BuildSurfaceModel(kMirrored, BumpyGrid(kDirect, 0)), {}, {0, 0, 1}, error));
  EXPECT_FALSE(IntersectSurface(flat, {0, 0, 60}, {0, 0, -1}, error));
  EXPECT_FALSE(IntersectSurface(flat, {0, 0, 60}, {0, 0, 1}, error));
  EXPECT_FALSE(IntersectSurface(flat, {}, {1, 0, 0}, error));
  EXPECT_FALSE(IntersectSurface(flat, {41, 0, 0}, {0, 0, 1}, error));
  EXPECT_FALSE(IntersectSurface(flat, {NAN, 0, 0}, {0, 0, 1}, error));
  EXPECT_FALSE(error.set);
  EXPECT_FALSE(IntersectSurface(flat, {}, {}, error));
  EXPECT_EQ(error.code, ErrorCode::kStepFailed);
}

class SurfaceFit : public testing::Test {
 protected:
  static constexpr PoseParameters kTruth{0.1, -0.12, 0.15, 1.06, 4, -3, 6};

  SurfaceFit() { Observe(kDirect); }

  Vec3 Posed(Vec3 model) const {
    const Vec3 turned = MatVec3(EulerToRotationMatrix(AnglesOf(kTruth)), model - context.centre);
    return kTruth[kModelScale] * turned + context.centre + TranslationOf(kTruth);
  }

  // Exact observations of the sheet at the true pose.
  void Observe(SurfaceVariant variant) {
    context.surface = BuildSurfaceModel(variant, BumpyGrid(variant, 1.5));
    context.centre = {1, -2, 50};
    context.focalLength = 1.2;
    test::Random random(2);
    for (FitPoint& point : context.points) {
      const Vec3 model{random.Real(-45, 45), random.Real(-45, 45), random.Real(45, 55)};
      point = {model, context.focalLength * Posed(model).Xy() / Posed(model).z, {0.3, 0.7}};
    }
    for (int i = 0; i < 4; ++i) {
      const Vec2 uv{i % 2 == 0 ? 2.3 : 5.6, i < 2 ? 1.6 : 4.3};
      const Vec3 spot = Posed(EvaluateSurface(context.surface, uv));
      const Vec3 origin{spot.x / 2, spot.y / 2, 1};
      context.rays[i] = {origin, spot - origin, spot.z, 0.004, {}};
    }
    ASSERT_TRUE(PrepareFitRays(context, error));
  }

  FitEvaluation At(const PoseParameters& parameters) {
    EvaluateFit(context, parameters, work.current, error);
    return work.current;
  }

  std::optional<FitEnd> Fit() { return FitSurfacePose(context, work, error); }

  ErrorRecord error;
  FitContext context = AllocFitContext(12, 4, error).value();
  FitWorkArea work = AllocFitWorkArea(12, 4, error).value();
};

TEST_F(SurfaceFit, EachTermHasTheDerivativesOfItsCost) {
  const PoseParameters pose{-0.15, 0.2, -0.1, 0.93, -2, 3, 1.5};
  for (int trial = 0; trial < 6; ++trial) {
    SCOPED_TRACE(trial);
    Observe(trial < 3 ? kDirect : kMirrored);
    const int term = trial % 3;
    for (FitPoint& point : context.points) point.weight = term == 0 ? point.weight : Vec2{};
    for (FitRay& ray : context.rays) ray.weight = term == 1;
    context.priorWeights =
        term == 2 ? PoseParameters{1e5, 2e5, 3e5, 1e8, 1e-3, 1e-4, 1e-2} : PoseParameters{};

    const CostTerm exact = At(pose).total;
    for (int k = 0; k < kPoseParameterCount; ++k) {
      constexpr double kStep = 1e-6;
      const auto moved = [&](double by) {
        PoseParameters parameters = pose;
        parameters[k] += by;
        return At(parameters).total;
      };
      const CostTerm ahead = moved(kStep);
      const CostTerm behind = moved(-kStep);
      const auto expectSlope = [&](double actual, double difference) {
        EXPECT_NEAR(actual, difference / (2 * kStep), 1e-6 * (std::abs(actual) + 0.01 * exact.cost)) << k;
      };
      EXPECT_GT(std::abs(exact.gradient[k]), 1e-5);
      expectSlope(exact.gradient[k], ahead.cost - behind.cost);
      for (int l = k; l < kPoseParameterCount; ++l) {
        expectSlope(exact.hessian[k][l], ahead.gradient[l] - behind.gradient[l]);
      }
    }
  }
}

TEST_F(SurfaceFit, ReportsPointsAndRaysThatComeAndGo) {
  const auto evaluate = [&](const PoseParameters& p) { return EvaluateFit(context, p, work.current, error); };
  EXPECT_EQ(evaluate(kTruth), Visibility::kChanged);
  EXPECT_EQ(evaluate(kIdentityPose), Visibility::kSame);
  context.rays[0].weight = 0;
  EXPECT_EQ(evaluate({0, 0, 0, 0, 0, 0, -50}), Visibility::kChanged);
  EXPECT_EQ(work.current.total.cost, 0);
  EXPECT_TRUE(work.current.hits[0]);
  EXPECT_FALSE(work.current.hits[1] || work.current.projected[0]);

  context.start = kTruth;
  context.points[0].weight = {};
  ASSERT_TRUE(ProjectFitPoints(context, work.current));
  IntersectFitRays(context, work.current, error);
  EXPECT_LT(SquaredNorm(work.current.projected[0].value() - context.points[0].image), 1e-24);
  EXPECT_NEAR(work.current.hits[0].value().point.z, context.rays[0].depth, 1e-9);
}

TEST_F(SurfaceFit, RecoversThePoseOfExactObservations) {
  for (const SurfaceVariant variant : {kDirect, kMirrored}) {
    Observe(variant);
    ASSERT_EQ(Fit(), FitEnd::kConverged);
    for (int k = 0; k < kPoseParameterCount; ++k) EXPECT_NEAR(work.result[k], kTruth[k], 1e-6) << k;
    EXPECT_LT(work.current.total.cost, 1e-15);
  }
}

TEST_F(SurfaceFit, KeepsFixedParametersBoundsAndTheIterationLimit) {
  context.free.reset(kAngleZ);
  context.start[kAngleZ] = 0.14;
  context.bounds[kAngleZ] = {0, 0};
  context.bounds[kShiftX].upper = 3;
  ASSERT_TRUE(Fit());
  EXPECT_EQ(work.result[kAngleZ], 0.14);
  EXPECT_LT(work.result[kShiftX], 3);
  EXPECT_GT(work.result[kShiftX], 2.5);

  context.free = 1U << kShiftX;
  context.start[kShiftX] = 0;
  context.bounds[kShiftX].upper = 0;
  EXPECT_EQ(Fit(), FitEnd::kConverged);
  EXPECT_EQ(work.result, context.start);

  context.bounds[kShiftX] = {};
  context.iterationLimit = 0;
  EXPECT_EQ(Fit(), FitEnd::kIterationLimit);
  EXPECT_EQ(work.result, context.start);
  context.iterationLimit = 1;
  EXPECT_EQ(Fit(), FitEnd::kIterationLimit);
  EXPECT_EQ(work.result[kShiftX], work.step[kShiftX]);
}

TEST_F(SurfaceFit, TakesACostlierStepThatBringsARayOntoTheSurface) {
  context.free = 1U << kShiftX;
  context.start = kTruth;
  context.start[kShiftX] = -30;
  context.iterationLimit = 1;
  for (FitRay& ray : context.rays) ray.weight = 0;
  context.rays[1].weight = 1;
  context.rays[1].depth += 100;
  const FitEvaluation before = At(context.start);
  ASSERT_FALSE(before.hits[1]);
  ASSERT_EQ(Fit(), FitEnd::kIterationLimit);
  EXPECT_GT(work.current.total.cost, 100 * before.total.cost);
}

TEST_F(SurfaceFit, TellsAnImpossibleProblemFromAMalformedOne) {
  const FitContext sound = context;
  const auto fitWith = [&](const std::function<void()>& change) {
    context = sound;
    change();
    return Fit();
  };
  const auto dropRays = [&] {
    for (FitRay& ray : context.rays) ray.weight = 0;
  };
  EXPECT_EQ(fitWith(dropRays), FitEnd::kNotPossible);
  EXPECT_NE(fitWith([&] { dropRays(), context.priorWeights[kModelScale] = 1; }).value(),
            FitEnd::kNotPossible);
  EXPECT_EQ(fitWith([&] { std::fill(context.points.begin() + 1, context.points.end(), FitPoint{}); }),
            FitEnd::kNotPossible);
  EXPECT_EQ(fitWith([&] { context.bounds[kModelScale].lower = 1.01; }), FitEnd::kNotPossible);
  EXPECT_EQ(fitWith([&] { context.start[kShiftZ] = NAN; }), FitEnd::kNotPossible);
  EXPECT_FALSE(fitWith([&] { context.free = 0; }));
  EXPECT_FALSE(fitWith([&] { context.points[3].weight.y = -1; }));
  EXPECT_FALSE(fitWith([&] { context.focalLength = 0; }));
  EXPECT_FALSE(fitWith([&] { context.rays.pop_back(); }));
  EXPECT_FALSE(error.set);

  EXPECT_FALSE(AllocFitContext(0, 4, error));
  EXPECT_EQ(TakeFirstError(error).line, 118);
  const test::RefusedAllocation refusal(2);
  EXPECT_THROW(static_cast<void>(AllocFitWorkArea(1, 1, error)), std::bad_alloc);
  EXPECT_EQ(error.line, 247);
  EXPECT_EQ(error.code, ErrorCode::kOutOfMemory);
}

TEST(NewtonStep, DampsASaddleAndDoesWithoutCurvature) {
  const auto stepFor = [](Vec2 curvature, Vec2 gradient) {
    FitEvaluation at;
    at.parameters = {3, 4, 0, 1, 0, 0, 0};
    at.total.gradient = {gradient.x, gradient.y, 9, 9, 9, 9, 9};
    at.total.hessian[0][0] = curvature.x;
    at.total.hessian[1][1] = curvature.y;
    at.gradientNorm = std::sqrt(SquaredNorm(gradient));
    const PoseParameters step = CalcNewtonStep(at, 0b11).value();
    EXPECT_EQ(step[2], 0);
    return Vec2{step[0], step[1]};
  };
  EXPECT_LT(SquaredNorm(stepFor({2, 4}, {1, 1}) - Vec2{0.5, 0.25}), 1e-12);
  EXPECT_LT(SquaredNorm(stepFor({8, -1}, {5, 1}) - Vec2{0.5, 1}), 1e-12);
  // Here the damped step would make the gradient larger.
  EXPECT_LT(SquaredNorm(stepFor({8, -1}, {1, 5}) - Vec2{0.125, 0}), 1e-12);
  EXPECT_LT(SquaredNorm(stepFor({0, 0}, {0, -7}) - Vec2{0, -0.05}), 1e-12);
}

}  // namespace
}  // namespace kel
