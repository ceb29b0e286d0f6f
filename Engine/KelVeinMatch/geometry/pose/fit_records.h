// The input and the state of a surface pose fit.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <optional>

#include "base/error_record.h"
#include "base/small_matrix.h"
#include "geometry/pose/pose_parameters.h"
#include "geometry/pose/ray_intersection.h"
#include "geometry/pose/surface_model.h"
#include "platform/allocators.h"

namespace kel {

/// The place that a fit's failures name, and the line of a work area for which memory ran out.
inline constexpr SourceFile kFitRecordsFile{164};
inline constexpr uint16_t kWorkAreaMemoryLine = 247;

/// A model point and where a pinhole camera saw it, in the unit of the focal length.
struct FitPoint {
  Vec3 model;
  Vec2 image;
  Vec2 weight;  ///< Of the residuals along x and y. Without a positive one the point is left out.
};

/// A ray and the depth at which it met the surface.
struct FitRay {
  Vec3 origin;
  Vec3 direction;
  double depth = 0;
  double weight = 0;  ///< The ray is left out unless this is positive.
  RayFrame frame;     ///< From `PrepareFitRays`.
};

/// The closed range of a parameter. An end at `kOpen` (or its negative) does not shorten any step.
struct ParameterBounds {
  static constexpr double kOpen = std::numeric_limits<double>::max();

  double lower = -kOpen;
  double upper = kOpen;
};

/// What to fit, and how.
struct FitContext {
  EngineVector<FitPoint> points;
  EngineVector<FitRay> rays;
  SurfaceModel surface;
  Vec3 centre;  ///< About which the model is turned and scaled.
  double focalLength = 0;

  PoseParameters start = kIdentityPose;
  std::bitset<kPoseParameterCount> free{0x7F};  ///< The other parameters keep their start values.
  PoseParameters priorWeights{};                ///< Of the pull towards the start.
  std::array<ParameterBounds, kPoseParameterCount> bounds;
  int iterationLimit = 20;
  double minStepLength = 0.01;  ///< As a share of the Newton step; positive.
};

/// Rows and columns are parameters. Only the upper triangle is filled.
using PoseHessian = std::array<PoseParameters, kPoseParameterCount>;

/// A cost with its derivatives by all seven parameters. The scales are what the cost and the gradient would
/// be if no difference in them cancelled: times the machine epsilon, they bound the rounding errors.
struct CostTerm {
  double cost = 0;
  double scale = 0;
  PoseParameters gradient{};
  double squaredGradientScale = 0;
  PoseHessian hessian{};
};

/// Where a ray meets the posed surface.
struct RayHit {
  Vec2 uv;
  Vec3 point;
};

/// What is known at one pose.
struct FitEvaluation {
  PoseParameters parameters = kIdentityPose;
  CostTerm total;
  double gradientNorm = 0;                      ///< Over the free parameters.
  EngineVector<std::optional<Vec2>> projected;  ///< For each point; none unless in front of the camera.
  EngineVector<std::optional<RayHit>> hits;     ///< For each ray.
};

/// The state and the result of a fit.
struct FitWorkArea {
  PoseParameters result = kIdentityPose;
  PoseParameters step{};  ///< The last step tried; 0 for the fixed parameters.
  FitEvaluation current;
};

/// A context with room for the points and rays; fails unless there is at least one of each.
std::optional<FitContext> AllocFitContext(int pointCount, int rayCount, ErrorRecord& error);

/// A work area for such a context; fails likewise.
std::optional<FitWorkArea> AllocFitWorkArea(int pointCount, int rayCount, ErrorRecord& error);

/// Brings each ray's direction to unit length and makes its frame; fails for a direction without length.
Status PrepareFitRays(FitContext& context, ErrorRecord& error);

}  // namespace kel
