/*
 * Finds the pose of one pair by measuring many cheaply and ever fewer more closely. FindSurvivors
 * winnows the poses from the moments, then lays a grid around the best one left, or around the
 * identity when the moments gave none. The public matchers choose finalists from both lists, and
 * Conclude refines and scores them as the parameters ask and returns the best. A hypothesis's
 * distance is replaced or raised from step to step, so each limit fits only the measure taken just
 * before it.
 */
#include "matching/hypothesis_matcher.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "matching/final_score.h"
#include "matching/moment_pairs.h"
#include "matching/pair_distance.h"
#include "matching/refinement.h"

namespace kel {
namespace {

constexpr SourceFile kListFile{72};
constexpr SourceFile kMergeFile{66};

/// Each of the first cuts keeps one hypothesis in this many, or all when there are fewer.
constexpr size_t kCutRatio = 10;

/// What the best-hypothesis matcher keeps of each source.
constexpr size_t kBestSurvivors = 2;

double MinSeparation(uint32_t number) {
  struct Band {
    uint32_t upTo;
    double separation;
  };
  constexpr std::array<Band, 7> kBands = {
      {{2, 0.1}, {3, 0.07}, {4, 0.06}, {6, 0.05}, {9, 0.04}, {19, 0.03}, {kMaxMatcherSetting, 0.02}}};
  // Finds the first band whose `upTo` is not below the number: 5 falls into the band up to 6 and
  // gives 0.05. A number above the last band would read past the table, so the caller clamps it
  // first.
  return std::ranges::lower_bound(kBands, number, {}, &Band::upTo)->separation;
}

/// `outer` applied after `inner`.
AffineTransform Compose(const AffineTransform& outer, const MatchTransform& inner) {
  AffineTransform product{};
  for (const size_t row : {0, 3}) {
    for (size_t c = 0; c < 3; ++c) product[row + c] = outer[row] * inner[c] + outer[row + 1] * inner[3 + c];
    // The last row of `inner` is taken as (0, 0, 1), so the outer shift is added to the third
    // column unscaled.
    product[row + 2] += outer[row + 2];
  }
  return product;
}

/// Calls `update` on each entry in order, and drops those for which it fails.
template <typename Update>
void UpdateOrDrop(HypothesisList& list, Update update) {
  size_t kept = 0;
  for (PoseHypothesis& hypothesis : list) {
    // `update` changes the entry in place before it is copied down, so the kept copy carries the
    // new values.
    if (update(hypothesis)) list[kept++] = hypothesis;
  }
  list.resize(kept);
}

}  // namespace

std::optional<PoseHypothesis> HypothesisMatcher::MatchHypothesesBest() {
  const StageScope stage(kListFile, error_);
  const Survivors survivors = FindSurvivors(kBestSurvivors);
  const auto better = ChooseBetterFirst(survivors.ofMoments, survivors.ofGrid);
  if (!better) return std::nullopt;
  return Conclude({*better});
}

std::optional<PoseHypothesis> HypothesisMatcher::MatchHypothesesDistinct() {
  return MatchHypothesesMulti(kDistinctHypothesesMatcher);
}

std::optional<PoseHypothesis> HypothesisMatcher::MatchHypothesesMulti(uint32_t number) {
  const StageScope stage(kMergeFile, error_);
  number = std::clamp(number, kDistinctHypothesesMatcher, kMaxMatcherSetting);
  const Survivors survivors = FindSurvivors(kKeepAll);
  HypothesisList merged = MergeHypotheses(survivors.ofMoments, survivors.ofGrid);
  ThinHypotheses(merged, number, MinSeparation(number));
  return Conclude(std::move(merged));
}

HypothesisMatcher::Survivors HypothesisMatcher::FindSurvivors(size_t keep) {
  const StageScope stage(kListFile, error_);
  Survivors survivors = {.ofMoments = MomentHypotheses()};
  MatchTransform centre = kIdentityTransform;
  if (!survivors.ofMoments.empty()) {
    Winnow(survivors.ofMoments, keep);
    // Poses from the moments that all fail the cuts end the search without a grid. Only a list
    // that was empty from the start falls back to the identity.
    if (survivors.ofMoments.empty()) return survivors;
    centre = survivors.ofMoments[0].transform;
  }
  survivors.ofGrid = GridHypotheses(centre);
  Winnow(survivors.ofGrid, keep);
  return survivors;
}

HypothesisList HypothesisMatcher::MomentHypotheses() const {
  HypothesisList list;
  const auto usable = [](const MatchRecord& r) { return r.fewOutlinePointsB && !r.momentGrid.empty(); };
  if (!usable(first_) || !usable(second_)) return list;
  // The second record comes first because transforms here lead from the second record to the
  // first. If this step fails, the list stays empty and the grid takes over.
  if (const auto items =
          BuildMomentPairs(second_.momentGrid, first_.momentGrid, params_.momentRange, error_)) {
    list.reserve(items->size());
    for (const MomentPairItem& item : *items) AppendMeasured(list, item.pose, item.transform);
  }
  return list;
}

HypothesisList HypothesisMatcher::GridHypotheses(const MatchTransform& centre) const {
  // The finer of the two spacings sets the steps of the grid.
  const double spacing = std::min(first_.NormalisedSpacing(), second_.NormalisedSpacing());
  const double angleStep = params_.gridAngleStepFactor * spacing;
  const double shiftStep = params_.gridShiftStepFactor * spacing;
  HypothesisList list;
  // The ranges are symmetric and include zero, so the centre itself is tried. One angle step and
  // two shift steps to each side make 3 * 5 * 5 = 75 poses.
  for (int turn = -params_.gridAngleSteps; turn <= params_.gridAngleSteps; ++turn) {
    const double cosine = std::cos(turn * angleStep);
    const double sine = std::sin(turn * angleStep);
    for (int y = -params_.gridShiftSteps; y <= params_.gridShiftSteps; ++y) {
      for (int x = -params_.gridShiftSteps; x <= params_.gridShiftSteps; ++x) {
        AppendMeasured(list, {},
                       Compose({cosine, -sine, x * shiftStep, sine, cosine, y * shiftStep}, centre));
      }
    }
  }
  return list;
}

void HypothesisMatcher::AppendMeasured(HypothesisList& list, const Pose& pose,
                                       const AffineTransform& transform) const {
  if (const auto fit = CalcPairDistanceSampled(first_, second_, transform, params_.pointStride)) {
    AppendHypothesis(list, pose, transform, fit->distance, fit->window);
  }
}

void HypothesisMatcher::Winnow(HypothesisList& list, size_t keep) {
  // 25 entries leave 2, while fewer than 10 give 0, which keeps all that pass the limit. The list
  // comes out sorted either way.
  CutHypotheses(list, list.size() / kCutRatio, params_.hypothesisCutFirst);
  // With a stride of 1 the first measurement already used every point, so a second would change
  // nothing.
  if (params_.pointStride > 1) {
    ReevaluateHypotheses(list);
    CutHypotheses(list, list.size() / kCutRatio, params_.hypothesisCutSecond);
  }
  AddPairDistance(list);
  CutHypotheses(list, keep, params_.initialDistance);
  // When refinement is on, scoring waits for Conclude, because refinement comes before the score
  // and is spent only on the finalists.
  if (!params_.refineHypotheses && params_.scoreHypotheses) RefineAndScoreHypotheses(list);
}

void HypothesisMatcher::ReevaluateHypotheses(HypothesisList& list) const {
  UpdateOrDrop(list, [&](PoseHypothesis& hypothesis) {
    const auto fit = CalcPairDistanceSampled(first_, second_, AffinePart(hypothesis.transform), 1);
    if (!fit) return false;
    hypothesis.distance = fit->distance;
    hypothesis.windowCells.second = fit->window;
    return true;
  });
}

void HypothesisMatcher::AddPairDistance(HypothesisList& list) const {
  UpdateOrDrop(list, [&](PoseHypothesis& hypothesis) {
    const auto fit = CalcPairDistance(first_, second_, AffinePart(hypothesis.transform));
    if (!fit) return false;
    // Adds the first record's way to the second's, so the cut that follows compares sums of both
    // directions.
    hypothesis.distance += fit->distance;
    hypothesis.windowCells.first = fit->window;
    return true;
  });
}

void HypothesisMatcher::RefineAndScoreHypotheses(HypothesisList& list) {
  bool stopped = false;
  UpdateOrDrop(list, [&](PoseHypothesis& hypothesis) {
    // After a hit the remaining entries are dropped unscored. Their distances are still pair
    // distances and must not compete with a final score.
    if (stopped) return false;
    if (params_.refineHypotheses && !RefineRegistration(first_, second_, hypothesis, params_, error_)) {
      return false;
    }
    if (params_.scoreHypotheses && !CalcFinalMatchScore(first_, second_, hypothesis, params_, error_)) {
      return false;
    }
    stopped = hypothesis.distance < params_.earlyStopDistance;
    return true;
  });
  // This may run once per source, so an earlier hit must survive a later run without one.
  reachedEarlyStop_ = reachedEarlyStop_ || stopped;
}

std::optional<PoseHypothesis> HypothesisMatcher::Conclude(HypothesisList finalists) {
  if (params_.refineHypotheses) RefineAndScoreHypotheses(finalists);
  return TakeBestHypothesis(finalists);
}

}  // namespace kel
