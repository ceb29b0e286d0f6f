#include "geometry/pose/newton_step.h"

#include <cmath>
#include <limits>
#include <span>

#include "base/numeric.h"
#include "base/plane.h"
#include "geometry/pose/symmetric_eigen.h"

namespace kel {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr double kRootEpsilon = 0x1p-26;
constexpr double kGradientStepShare = 0.01;

/// The indices of the free parameters, rising.
EngineVector<int> SelectFitParameters(std::bitset<kPoseParameterCount> free) {
  EngineVector<int> indices;
  indices.reserve(free.count());
  for (int k = 0; k < kPoseParameterCount; ++k) {
    if (free[k]) indices.push_back(k);
  }
  return indices;
}

Plane<double> FreeBlock(const PoseHessian& hessian, std::span<const int> free) {
  const int size = static_cast<int>(free.size());
  Plane<double> block({size, size});
  for (int row = 0; row < size; ++row) {
    for (int column = row; column < size; ++column) {
      block(column, row) = block(row, column) = hessian[free[row]][free[column]];
    }
  }
  return block;
}

/// Eigenvalues up to this are taken for noise.
double NoiseLevel(const Plane<double>& hessian) {
  double sum = 0;
  for (const double entry : hessian.Pixels()) sum += std::abs(entry);
  return kRootEpsilon * sum;
}

/// Without any curvature to tell a length, the step is a hundredth of the parameters' own.
PoseParameters GradientStep(const FitEvaluation& at, std::span<const int> free) {
  double squaredLength = 0;
  for (const int k : free) squaredLength += Square(at.parameters[k]);
  const double factor = kGradientStepShare * (std::sqrt(squaredLength) + kRootEpsilon) / at.gradientNorm;
  PoseParameters step{};
  for (const int k : free) step[k] = factor * at.total.gradient[k];
  return step;
}

PoseParameters DampedStep(const FitEvaluation& at, std::span<const int> free, const EigenPairs& eigen,
                          double noise) {
  const int size = static_cast<int>(free.size());
  const double lowest = eigen.values.back();
  const double damping = lowest >= 0 ? noise : -2 * lowest + noise;

  // The gradient along each eigenvector, and by how much the damped step would lower its squared norm.
  PoseParameters along{};
  double gain = 0;
  for (int j = 0; j < size; ++j) {
    for (int i = 0; i < size; ++i) along[j] += eigen.vectors(j, i) * at.total.gradient[free[i]];
    const double share = eigen.values[j] / (eigen.values[j] + damping);
    gain += (2 - share) * share * Square(along[j]);
  }
  // The line search demands a smaller gradient. If damping cannot give one, only the convex directions move.
  const bool truncate = gain <= Square(at.gradientNorm) * kEpsilon;

  PoseParameters step{};
  for (int j = 0; j < size; ++j) {
    if (truncate && !(eigen.values[j] > noise)) continue;
    const double length = along[j] / (truncate ? eigen.values[j] : eigen.values[j] + damping);
    for (int i = 0; i < size; ++i) step[free[i]] += eigen.vectors(j, i) * length;
  }
  return step;
}

}  // namespace

std::optional<PoseParameters> CalcNewtonStep(const FitEvaluation& at, std::bitset<kPoseParameterCount> free) {
  const EngineVector<int> indices = SelectFitParameters(free);
  const Plane<double> hessian = FreeBlock(at.total.hessian, indices);
  const double noise = NoiseLevel(hessian);
  if (!(noise > 0)) return GradientStep(at, indices);
  const auto eigen = CalcSymEigen(hessian);
  if (!eigen) return std::nullopt;
  return DampedStep(at, indices, *eigen, noise);
}

}  // namespace kel
