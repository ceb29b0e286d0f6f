#include "geometry/pose/surface_fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

#include "geometry/pose/fit_terms.h"
#include "geometry/pose/newton_step.h"

namespace kel {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

/// A step covers at most this share of the way to a bound.
constexpr double kShareOfRoom = 0.8;

template <typename Predicate>
size_t CountWeights(const FitContext& context, Predicate counts) {
  size_t count = std::ranges::count_if(context.priorWeights, counts) +
                 std::ranges::count_if(context.rays, counts, &FitRay::weight);
  for (const FitPoint& point : context.points) count += counts(point.weight.x) + counts(point.weight.y);
  return count;
}

bool IsPositive(double weight) { return weight > 0; }

bool IsWellFormed(const FitContext& context, const FitEvaluation& evaluation) {
  return context.free.any() && context.focalLength > 0 && !context.surface.cells.empty() &&
         evaluation.projected.size() == context.points.size() &&
         evaluation.hits.size() == context.rays.size() &&
         CountWeights(context, [](double weight) { return weight < 0; }) == 0;
}

bool IsDetermined(const FitContext& context) {
  // From the image alone, a large model far away cannot be told from a small one nearby.
  const bool knowsDepth =
      std::ranges::any_of(context.rays, IsPositive, &FitRay::weight) ||
      std::ranges::any_of(std::span(context.priorWeights).subspan(kModelScale), IsPositive);
  return knowsDepth && CountWeights(context, IsPositive) >= context.free.count();
}

bool StartsWithinBounds(const FitContext& context) {
  for (int k = 0; k < kPoseParameterCount; ++k) {
    const bool within =
        context.start[k] >= context.bounds[k].lower && context.start[k] <= context.bounds[k].upper;
    if (context.free[k] && !within) return false;
  }
  return true;
}

double CostNoise(const FitEvaluation& at) { return at.total.scale * kEpsilon; }
double GradientNoise(const FitEvaluation& at) { return std::sqrt(at.total.squaredGradientScale) * kEpsilon; }

enum class Progress { kWorse, kWithinNoise, kBetter };

/// A trial must lower the cost and the gradient alike. One that is no number is worse.
Progress Compare(const FitEvaluation& trial, const FitEvaluation& current) {
  const auto isBelow = [&](double noiseSign) {
    return trial.total.cost < current.total.cost + noiseSign * CostNoise(current) &&
           trial.gradientNorm < current.gradientNorm + noiseSign * GradientNoise(current);
  };
  if (!isBelow(1)) return Progress::kWorse;
  return isBelow(-1) ? Progress::kBetter : Progress::kWithinNoise;
}

/// Moves along a step by halving or doubling a length that it remembers from one step to the next.
class LineSearch {
 public:
  LineSearch(const FitContext& context, FitEvaluation& current, ErrorRecord& error)
      : context_(context), current_(current), error_(error), best_(current), trial_(current) {}

  double Length() const { return length_; }

  // False when the fit cannot get any further.
  bool Advance(const PoseParameters& step) {
    const double longest = LongestStep(step);
    if (!(longest > 0) || context_.minStepLength > longest) return false;
    length_ = std::min(length_, longest);
    const double firstLength = length_;

    while (true) {
      // A point or ray that comes or goes changes what the cost means, so such a step is taken on trust.
      if (Try(step, length_) == Visibility::kChanged) return Accept(trial_);
      const Progress progress = Compare(trial_, current_);
      if (progress == Progress::kWithinNoise) return Settle(length_);
      if (progress == Progress::kBetter) {
        return length_ == firstLength ? Lengthen(step, longest) : Accept(trial_);
      }
      length_ /= 2;
      if (context_.minStepLength > length_) return false;
    }
  }

 private:
  double LongestStep(const PoseParameters& step) const {
    double longest = 1;
    for (int k = 0; k < kPoseParameterCount; ++k) {
      const double direction = -step[k];
      const double bound = direction > 0 ? context_.bounds[k].upper : context_.bounds[k].lower;
      if (direction == 0 || std::abs(bound) == ParameterBounds::kOpen) continue;
      longest = std::min(longest, kShareOfRoom * (bound - current_.parameters[k]) / direction);
    }
    return longest;
  }

  Visibility Try(const PoseParameters& step, double length) {
    PoseParameters parameters = current_.parameters;
    for (int k = 0; k < kPoseParameterCount; ++k) parameters[k] -= length * step[k];
    return EvaluateFit(context_, parameters, trial_, error_);
  }

  // Doubles a successful length for as long as the trial still beats the point that the step started from.
  bool Lengthen(const PoseParameters& step, double longest) {
    best_ = trial_;
    while (2 * length_ <= longest && Try(step, 2 * length_) == Visibility::kSame) {
      const Progress progress = Compare(trial_, current_);
      if (progress == Progress::kWithinNoise) return Settle(2 * length_);
      if (progress == Progress::kWorse) break;
      best_ = trial_;
      length_ *= 2;
    }
    return Accept(best_);
  }

  bool Accept(const FitEvaluation& evaluation) {
    current_ = evaluation;
    return true;
  }

  // Ends the fit on the cheaper of two points that rounding hardly tells apart.
  bool Settle(double trialLength) {
    if (current_.total.cost > trial_.total.cost) {
      length_ = trialLength;
      current_ = trial_;
    }
    return false;
  }

  const FitContext& context_;
  FitEvaluation& current_;
  ErrorRecord& error_;
  FitEvaluation best_;
  FitEvaluation trial_;
  double length_ = 1;
};

}  // namespace

std::optional<FitEnd> FitSurfacePose(const FitContext& context, FitWorkArea& work, ErrorRecord& error) {
  const StageScope stage(kFitRecordsFile, kWorkAreaMemoryLine, error);  // The trials are work areas too.
  FitEvaluation& current = work.current;
  if (!IsWellFormed(context, current)) return kFailed;
  if (!IsDetermined(context) || !StartsWithinBounds(context)) return FitEnd::kNotPossible;

  std::ranges::fill(current.projected, std::nullopt);
  std::ranges::fill(current.hits, std::nullopt);
  EvaluateFit(context, context.start, current, error);

  LineSearch search(context, current, error);
  PoseParameters step{};
  int iterations = 0;
  while (iterations < context.iterationLimit && current.gradientNorm > GradientNoise(current)) {
    const auto next = CalcNewtonStep(current, context.free);
    if (!next) return FitEnd::kNotPossible;
    step = *next;
    if (!search.Advance(step)) break;
    ++iterations;
  }
  work.result = current.parameters;
  for (int k = 0; k < kPoseParameterCount; ++k) work.step[k] = -search.Length() * step[k];
  return iterations >= context.iterationLimit ? FitEnd::kIterationLimit : FitEnd::kConverged;
}

}  // namespace kel
