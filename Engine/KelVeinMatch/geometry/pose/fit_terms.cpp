/*
 * Computes the cost of a hand pose together with its exact first and second derivatives, for a
 * Newton fit. Each weighted point contributes the error of its projection and each weighted ray
 * the error of its depth; both are expressed as predictions and pass through the same residual
 * sum. A prior then pulls the parameters towards their start. Points and rays that the pose cannot
 * predict add nothing, and the evaluation reports when that set has changed since the last pose
 * stored in it. Two further functions only fill in projections and hits at the start pose.
 */
#include "geometry/pose/fit_terms.h"

#include <array>
#include <cmath>
#include <optional>

#include "base/numeric.h"
#include "geometry/pose/model_pose.h"

namespace kel {
namespace {

constexpr int kCount = kPoseParameterCount;

/// A quantity that the pose predicts, with its derivatives by the parameters.
struct Prediction {
  // The Hessian is filled only where the column is not less than the row.
  double value = 0;
  PoseParameters gradient{};
  PoseHessian hessian{};
};

/// Adds ½·weight·(predicted − observed)² and the magnitude of each part of its gradient.
void AddResidual(const Prediction& predicted, double observed, double weight, CostTerm& term,
                 PoseParameters& gradientScales) {
  // With a prediction of 3, an observation of 5 and weight 2, the cost is 2 · 4 / 2 = 4 and the
  // scale 2 · 64 / 2 = 64.
  const double residual = predicted.value - observed;
  const double magnitude = std::abs(observed) + std::abs(predicted.value);
  term.cost += weight * Square(residual) / 2;
  term.scale += weight * Square(magnitude) / 2;
  for (int k = 0; k < kCount; ++k) {
    term.gradient[k] += weight * residual * predicted.gradient[k];
    gradientScales[k] += std::abs(weight * magnitude * predicted.gradient[k]);
    for (int l = k; l < kCount; ++l) {
      // Keeps the term with the residual, so this is the full second derivative rather than the
      // Gauss-Newton approximation; it need not be positive definite.
      term.hessian[k][l] +=
          weight * (predicted.gradient[k] * predicted.gradient[l] + residual * predicted.hessian[k][l]);
    }
  }
}

// Called once per point or ray, after the magnitudes of its residuals have been summed per
// parameter.
void AddGradientScales(const PoseParameters& gradientScales, CostTerm& term) {
  for (const double scale : gradientScales) term.squaredGradientScale += Square(scale);
}

std::optional<Vec2> Project(Vec3 posed, double focalLength) {
  // Rejects points in or behind the camera plane as well as a NaN depth. With focal length 500,
  // (2, 4, 100) projects to (10, 20).
  if (!(posed.z > 0)) return std::nullopt;
  return focalLength * posed.Xy() / posed.z;
}

/// Differentiating q·Z = f·X gives q′ = (f·X′ − q·Z′) ÷ Z, and once more the second derivatives.
std::array<Prediction, 2> DifferentiateProjection(const ModelPose& pose, Vec3 model, Vec2 projected,
                                                  double focalLength) {
  // Positive, because the caller has already projected this same point.
  const double depth = pose.Point(model).z;
  Prediction x{.value = projected.x};
  Prediction y{.value = projected.y};
  PoseParameters depthSlopes{};
  std::array<Vec2, kCount> slopes;
  for (int k = 0; k < kCount; ++k) {
    const Vec3 first = pose.PointDerivative(model, k);
    depthSlopes[k] = first.z;
    slopes[k] = (focalLength * first.Xy() - first.z * projected) / depth;
    x.gradient[k] = slopes[k].x;
    y.gradient[k] = slopes[k].y;
  }
  // A separate loop, since the entry for k and l needs the slopes of both parameters and l runs
  // ahead of k.
  for (int k = 0; k < kCount; ++k) {
    for (int l = k; l < kCount; ++l) {
      const Vec3 second = pose.PointDerivative(model, k, l);
      // The two cross terms that the product rule yields when q′ · Z is differentiated again.
      const Vec2 mixed = depthSlopes[l] * slopes[k] + depthSlopes[k] * slopes[l];
      const Vec2 curvature = (focalLength * second.Xy() - second.z * projected - mixed) / depth;
      x.hessian[k][l] = curvature.x;
      y.hessian[k][l] = curvature.y;
    }
  }
  return {x, y};
}

// A point that leaves the view takes its share of the cost with it, so the cost can drop without a
// better fit.
std::optional<Vec2> AddPoint(const FitPoint& point, const ModelPose& pose, double focalLength,
                             CostTerm& term) {
  const auto projected = Project(pose.Point(point.model), focalLength);
  if (!projected) return std::nullopt;
  const auto [x, y] = DifferentiateProjection(pose, point.model, *projected, focalLength);
  PoseParameters gradientScales{};
  AddResidual(x, point.image.x, point.weight.x, term, gradientScales);
  AddResidual(y, point.image.y, point.weight.y, term, gradientScales);
  AddGradientScales(gradientScales, term);
  return projected;
}

// The ray is brought into the model's coordinates instead of posing the surface; the hit is then
// posed, so its point is in the ray's own coordinates while `uv` belongs to the model.
std::optional<RayHit> Intersect(const FitRay& ray, const SurfaceModel& surface, const ModelPose& pose,
                                ErrorRecord& error) {
  if (!(pose.Scale() > 0)) return std::nullopt;
  const auto uv =
      IntersectSurface(surface, pose.PointToModel(ray.origin), pose.VectorToModel(ray.direction), error);
  if (!uv) return std::nullopt;
  return RayHit{*uv, pose.Point(EvaluateSurface(surface, *uv))};
}

/// When the pose moves the surface point of a hit off the ray, the hit slides over the surface to stay on it.
/// The same slide follows from the first and from the second derivative of "the hit has no part across the
/// ray". Nothing when the ray is tangent.
std::optional<Prediction> DifferentiateHitDepth(const RayHit& hit, const RayFrame& frame,
                                                const SurfaceModel& surface, const ModelPose& pose) {
  const SurfaceDerivatives s = DifferentiateSurface(surface, hit.uv);
  const Vec3 tangentU = pose.Vector(s.u);
  const Vec3 tangentV = pose.Vector(s.v);
  const Vec2 acrossU = frame.Across(tangentU);
  const Vec2 acrossV = frame.Across(tangentV);
  // Zero when the ray lies in the tangent plane, where no slide along the surface can bring the
  // hit back onto it.
  const double determinant = Cross2(acrossU, acrossV);
  if (determinant == 0) return std::nullopt;
  // Cramer's rule for the slide in u and v that cancels the part of a move across the ray. With
  // across vectors (1, 0) and (0, 1), a move of (2, 3) needs the slide (−2, −3).
  const auto slideFor = [&](Vec3 move) {
    const Vec2 across = frame.Across(move);
    return Vec2{Cross2(acrossV, across), Cross2(across, acrossU)} / determinant;
  };
  // Depth is the z coordinate of the hit, not the length along the ray, so the z parts of the move
  // and of the slide add up.
  const auto depthChange = [&](Vec3 move, Vec2 slide) {
    return move.z + DotN(slide, {tangentU.z, tangentV.z});
  };

  Prediction depth{.value = hit.point.z};
  std::array<Vec2, kCount> slides;
  std::array<Vec3, kCount> modelSlides;
  for (int k = 0; k < kCount; ++k) {
    const Vec3 move = pose.PointDerivative(s.point, k);
    slides[k] = slideFor(move);
    // The slide as a vector in the model, to which the pose's derivatives can be applied below.
    modelSlides[k] = slides[k].x * s.u + slides[k].y * s.v;
    depth.gradient[k] = depthChange(move, slides[k]);
  }
  for (int k = 0; k < kCount; ++k) {
    for (int l = k; l < kCount; ++l) {
      const Vec2 a = slides[k];
      const Vec2 b = slides[l];
      // The surface's own curvature along both slides; for k = l the middle factor becomes 2 · a.x
      // · a.y.
      const Vec3 bend = a.x * b.x * s.uu + (a.x * b.y + a.y * b.x) * s.uv + a.y * b.y * s.vv;
      // Gathers all second-order motion of the hit except its second-order slide, which the same
      // solution then supplies.
      const Vec3 move = pose.PointDerivative(s.point, k, l) + pose.VectorDerivative(modelSlides[l], k) +
                        pose.VectorDerivative(modelSlides[k], l) + pose.Vector(bend);
      depth.hessian[k][l] = depthChange(move, slideFor(move));
    }
  }
  return depth;
}

std::optional<RayHit> AddRay(const FitRay& ray, const SurfaceModel& surface, const ModelPose& pose,
                             CostTerm& term, ErrorRecord& error) {
  const auto hit = Intersect(ray, surface, pose, error);
  if (!hit) return std::nullopt;
  const auto depth = DifferentiateHitDepth(*hit, ray.frame, surface, pose);
  // A tangent ray counts as a miss although it has a hit, because its depth has no derivative.
  if (!depth) return std::nullopt;
  PoseParameters gradientScales{};
  AddResidual(*depth, ray.depth, ray.weight, term, gradientScales);
  AddGradientScales(gradientScales, term);
  return hit;
}

/// The eighth power leaves small deviations nearly free and turns steeply against large ones.
void AddPrior(const FitContext& context, const PoseParameters& parameters, CostTerm& term) {
  for (int k = 0; k < kCount; ++k) {
    const double weight = context.priorWeights[k];
    // For weight 1, a deviation of 0.5 costs about 0.004, while one of 2 costs 256, with slope
    // 1024 and curvature 3584. Each term depends on one parameter, so only the diagonal of the
    // Hessian changes.
    const double deviation = parameters[k] - context.start[k];
    const double sixthPower = Square(deviation * deviation * deviation);
    const double slope = 8 * weight * sixthPower * deviation;
    term.cost += weight * sixthPower * Square(deviation);
    term.scale += weight * Square(Square(Square(std::abs(parameters[k]) + std::abs(context.start[k]))));
    term.gradient[k] += slope;
    term.squaredGradientScale += Square(slope);
    term.hessian[k][k] += 56 * weight * sixthPower;
  }
}

double FreeGradientNorm(const FitContext& context, const PoseParameters& gradient) {
  double sum = 0;
  for (int k = 0; k < kCount; ++k) {
    // Fixed parameters have gradients too, but the fit cannot act on them, so they must not count.
    if (context.free[k]) sum += Square(gradient[k]);
  }
  return std::sqrt(sum);
}

}  // namespace

// `evaluation` must hold the entries of the pose to compare with, and its lists must be as long as
// the context's. After `kChanged` the old and the new cost are sums over different points or rays.
Visibility EvaluateFit(const FitContext& context, const PoseParameters& parameters, FitEvaluation& evaluation,
                       ErrorRecord& error) {
  const ModelPose pose(parameters, context.centre);
  Visibility visibility = Visibility::kSame;
  const auto update = [&](auto& entry, const auto& next) {
    // The comparison has to come before the old entry is overwritten.
    if (entry.has_value() != next.has_value()) visibility = Visibility::kChanged;
    entry = next;
  };

  CostTerm total;
  for (size_t i = 0; i < context.points.size(); ++i) {
    const FitPoint& point = context.points[i];
    // A point without a positive weight keeps its old entry and never affects the visibility.
    if (point.weight.x > 0 || point.weight.y > 0) {
      update(evaluation.projected[i], AddPoint(point, pose, context.focalLength, total));
    }
  }
  for (size_t i = 0; i < context.rays.size(); ++i) {
    const FitRay& ray = context.rays[i];
    if (ray.weight > 0) update(evaluation.hits[i], AddRay(ray, context.surface, pose, total, error));
  }
  AddPrior(context, parameters, total);

  evaluation.parameters = parameters;
  evaluation.total = total;
  evaluation.gradientNorm = FreeGradientNorm(context, total.gradient);
  return visibility;
}

// Projects every point whatever its weight, at the start pose and not at `evaluation.parameters`;
// the cost and the parameters stay untouched. The negated test also refuses a NaN focal length.
Status ProjectFitPoints(const FitContext& context, FitEvaluation& evaluation) {
  if (!(context.focalLength > 0)) return kFailed;
  const ModelPose pose(context.start, context.centre);
  for (size_t i = 0; i < context.points.size(); ++i) {
    evaluation.projected[i] = Project(pose.Point(context.points[i].model), context.focalLength);
  }
  return kOk;
}

// Takes in rays of any weight and does not need their frames. Unlike `AddRay` it keeps the hit of
// a tangent ray.
void IntersectFitRays(const FitContext& context, FitEvaluation& evaluation, ErrorRecord& error) {
  const ModelPose pose(context.start, context.centre);
  for (size_t i = 0; i < context.rays.size(); ++i) {
    evaluation.hits[i] = Intersect(context.rays[i], context.surface, pose, error);
  }
}

}  // namespace kel
