#include "geometry/pose/hand_fit.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <utility>

#include "base/numeric.h"
#include "geometry/pose/edge_refinement.h"
#include "geometry/pose/fit_terms.h"
#include "geometry/pose/hand_model.h"
#include "geometry/pose/landmark_pairing.h"
#include "geometry/pose/surface_fit.h"

namespace kel {
namespace {

constexpr double kRayWeight = 0.0036;
constexpr double kAnglePrior = 113.68302218931763;
constexpr double kTiltedAnglePrior = 4.43573444299121;
constexpr double kShiftPrior = 1e-12;
constexpr PoseParameters kPriorWeights{kAnglePrior, kAnglePrior, kAnglePrior, 0,
                                       kShiftPrior, kShiftPrior, kShiftPrior};
constexpr std::array<ParameterBounds, kPoseParameterCount> kBounds{
    {{-0.7, 0.7}, {-0.7, 0.7}, {-0.7, 0.7}, {0.5, 1.5}, {-40, 40}, {-40, 40}, {-30, 80}}};

constexpr int kMaxExtraPasses = 3;
constexpr double kSettledGradientNorm = 1e-5;
constexpr double kTiltedDegrees = 8;
constexpr double kMaxResidual = 1e10;

/// A first pass that ends beyond these has probably run away from a start that was too far out.
constexpr double kRunawayAngle = 0.5;
constexpr double kRunawayShift = 20;
constexpr double kFarStartShift = 10;

double LargestMagnitude(Vec3 v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); }

/// In degrees, tenths of the scale and centimetres.
double ParameterChange(const PoseParameters& a, const PoseParameters& b) {
  return std::sqrt(SquaredNorm(ToDegrees(1) * (AnglesOf(a) - AnglesOf(b))) +
                   Square((a[kModelScale] - b[kModelScale]) * 10) +
                   SquaredNorm(0.1 * (TranslationOf(a) - TranslationOf(b))));
}

/// Halves the large translations of a start from which the fit ran away; false when it changes nothing.
bool LimitStartTranslation(const PoseParameters& result, PoseParameters& start) {
  const bool ranAway = LargestMagnitude(AnglesOf(result)) > kRunawayAngle ||
                       LargestMagnitude(TranslationOf(result)) > kRunawayShift;
  if (!ranAway || LargestMagnitude(TranslationOf(start)) <= kFarStartShift) return false;
  for (double& shift : std::span(start).subspan(kShiftX)) {
    if (std::abs(shift) > kFarStartShift) shift /= 2;
  }
  return true;
}

Vec2 Mean(std::span<const Vec2> points) {
  Vec2 sum;
  for (const Vec2 point : points) sum = sum + point;
  return sum / static_cast<double>(points.size());
}

/// Millimetres on the sensor, in which the fit works.
Vec2 ReducedPixelSize(const CameraModel& camera) { return kPoseImageScale * camera.pitch; }

/// Puts the model's centre on the viewing ray of the mean landmark, at the mean depth of the beam spots.
PoseParameters StartPose(const HandPoseContext& context, Vec3 centre) {
  EngineVector<Vec2> means;
  for (int landmark = 0; landmark < kLandmarkCount; ++landmark) {
    const EngineVector<Vec2>& candidates = context.landmarks[landmark];
    if (IsPalmLandmark(landmark) && !candidates.empty()) means.push_back(Mean(candidates));
  }
  PoseParameters start = kIdentityPose;
  if (means.empty()) return start;
  double depth = 0;
  for (const PoseBeamRay& beam : context.beams) depth += beam.spot.z / kBeamCount;
  const Vec2 mean = Mean(means);
  const Vec2 pixel = ReducedPixelSize(context.camera);
  start[kShiftX] = depth * pixel.x / context.camera.focalLength * mean.x - centre.x;
  start[kShiftY] = depth * pixel.y / context.camera.focalLength * mean.y - centre.y;
  start[kShiftZ] = depth - centre.z;
  return start;
}

std::optional<FitContext> SetupCandidateFit(const HandPoseContext& context, const HandModel& model,
                                            ErrorRecord& error) {
  auto fit = AllocFitContext(kHandModelPointCount, kBeamCount, error);
  if (!fit) return kFailed;
  for (int i = 0; i < kHandModelPointCount; ++i) fit->points[i].model = model.points[i];
  for (int i = 0; i < kBeamCount; ++i) {
    const PoseBeamRay& beam = context.beams[i];
    fit->rays[i] = {beam.origin, beam.direction, beam.spot.z, kRayWeight, {}};
  }
  if (!PrepareFitRays(*fit, error)) return kFailed;
  fit->surface = BuildSurfaceModel(model.variant, model.grid);
  fit->centre = model.Centre();
  fit->focalLength = context.camera.focalLength;
  fit->start = StartPose(context, fit->centre);
  fit->priorWeights = kPriorWeights;
  fit->bounds = kBounds;
  return fit;
}

enum class PassEnd { kFitted, kNotPossible, kFailed };

/// One hand model on its way to a pose. Pairing and fitting alternate, since each needs the other's answer.
class PoseCandidate {
 public:
  PoseCandidate(const HandPoseContext& context, FitContext fit, FitWorkArea work, ErrorRecord& error)
      : context_(context),
        error_(error),
        fit_(std::move(fit)),
        work_(std::move(work)),
        candidates_(context.landmarks) {}

  const FittedHand& Hand() const { return hand_; }

  PassEnd FitInPasses() {
    PassEnd end = FitPass();
    for (int pass = 1; pass <= kMaxExtraPasses && end == PassEnd::kFitted && !HasSettled(); ++pass) {
      if (pass > 1 || !LimitStartTranslation(work_.result, fit_.start)) fit_.start = work_.result;
      end = FitPass();
    }
    if (end == PassEnd::kFailed) return end;
    fit_.start = work_.result;
    hand_.pose = work_.result;
    hand_.residual = work_.current.total.cost;
    return ProjectLandmarks() ? end : PassEnd::kFailed;
  }

  Status RefineEdges(const HandModel& model) {
    const EdgeRemedy remedy = RefineFingerLandmarks(context_, hand_, candidates_, rules_);
    if (remedy == EdgeRemedy::kNone) return kOk;
    if (remedy == EdgeRemedy::kRefitAnchors) {
      fit_.points[kWristNear].model = model.nearAnchor;
      fit_.points[kWristFar].model = model.farAnchor;
    }
    return RefitCandidate();
  }

  // The prior holds a tilt back. Once the hand is known to be tilted, it is loosened about that axis.
  Status RefitIfTilted() {
    bool tilted = false;
    for (const PoseParameter angle : {kAngleX, kAngleY}) {
      if (std::abs(ToDegrees(hand_.pose[angle])) <= kTiltedDegrees) continue;
      fit_.priorWeights[angle] = kTiltedAnglePrior;
      tilted = true;
    }
    return tilted ? RefitCandidate() : kOk;
  }

 private:
  // A refit that is not possible leaves the last result standing.
  Status RefitCandidate() { return Status(FitInPasses() != PassEnd::kFailed); }

  // A fit that has converged is not paired again, and nearly every first fit converges. The landmarks that
  // slide along an edge thus stay paired as at the upright start and hold back about a third of a roll.
  bool HasSettled() const {
    return work_.current.gradientNorm < kSettledGradientNorm ||
           ParameterChange(fit_.start, work_.result) == 0;
  }

  Status ProjectLandmarks() {
    if (!ProjectFitPoints(fit_, work_.current)) return kFailed;
    const Vec2 pixel = ReducedPixelSize(context_.camera);
    for (int landmark = 0; landmark < kLandmarkCount; ++landmark) {
      const std::optional<Vec2>& projected = work_.current.projected[landmark];
      if (projected) hand_.landmarks[landmark] = {projected->x / pixel.x, projected->y / pixel.y};
    }
    return kOk;
  }

  void PairLandmarks() {
    const Vec2 pixel = ReducedPixelSize(context_.camera);
    for (int landmark = 0; landmark < kLandmarkCount; ++landmark) {
      std::optional<LandmarkPair> pair;
      if (work_.current.projected[landmark]) {
        pair = PairLandmark(landmark, hand_.landmarks[landmark], candidates_, rules_);
      }
      const auto [image, weight] = pair.value_or(LandmarkPair{});
      fit_.points[landmark].image = {image.x * pixel.x, image.y * pixel.y};
      fit_.points[landmark].weight = weight;
    }
  }

  PassEnd FitPass() {
    if (!ProjectLandmarks()) return PassEnd::kFailed;
    PairLandmarks();
    IntersectFitRays(fit_, work_.current, error_);
    const auto end = FitSurfacePose(fit_, work_, error_);
    if (!end) return PassEnd::kFailed;
    return *end == FitEnd::kNotPossible ? PassEnd::kNotPossible : PassEnd::kFitted;
  }

  const HandPoseContext& context_;
  ErrorRecord& error_;
  FitContext fit_;
  FitWorkArea work_;
  LandmarkCandidates candidates_;
  PairingRules rules_;
  FittedHand hand_;
};

Outcome<FittedHand> FitHandCandidate(const HandPoseContext& context, const HandModel& model,
                                     ErrorRecord& error) {
  auto fit = SetupCandidateFit(context, model, error);
  auto work = AllocFitWorkArea(kHandModelPointCount, kBeamCount, error);
  if (!fit || !work) return kFailed;
  PoseCandidate candidate(context, std::move(*fit), std::move(*work), error);
  const PassEnd end = candidate.FitInPasses();
  if (end == PassEnd::kNotPossible) return kNothing;
  if (end == PassEnd::kFailed || !candidate.RefineEdges(model) || !candidate.RefitIfTilted()) return kFailed;
  return candidate.Hand();
}

}  // namespace

/// Each side has one model, so the best candidate is the only one, provided that its residual is a usable
/// one.
Outcome<FittedHand> FitHandCandidates(const HandPoseContext& context, ErrorRecord& error) {
  const auto hand = FitHandCandidate(context, SetupHandModel(context.side), error);
  if (hand && !(hand->residual < kMaxResidual)) return kNothing;
  return hand;
}

}  // namespace kel
