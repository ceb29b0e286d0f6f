// The one-pair matchers that try many poses cheaply and spend the refinement and final score on a few.
#pragma once

#include <cstdint>
#include <optional>

#include "matching/hypothesis_list.h"
#include "matching/match_params.h"
#include "matching/match_record.h"

namespace kel {

/// Matches one pair of records. Poses come from the records' moments and from a grid around the best of
/// those. A pair for which no pose survives the cuts yields nothing. The arguments must outlive the matcher.
class HypothesisMatcher {
 public:
  HypothesisMatcher(const MatchRecord& first, const MatchRecord& second, const MatchParams& params,
                    ErrorRecord& error)
      : first_(first), second_(second), params_(params), error_(error) {}

  /// Refines and scores only the better of the two sources' winners.
  std::optional<PoseHypothesis> MatchHypothesesBest();

  /// Refines and scores the two best poses that differ clearly.
  std::optional<PoseHypothesis> MatchHypothesesDistinct();

  /// The same with `number` poses (2 to 25; more count as 25), which may lie the closer the more they are.
  std::optional<PoseHypothesis> MatchHypothesesMulti(uint32_t number);

  /// Whether a scored pose has fallen below the early-stop distance, so that no further pair need be tried.
  bool ReachedEarlyStop() const { return reachedEarlyStop_; }

 private:
  struct Survivors {
    HypothesisList ofMoments;
    HypothesisList ofGrid;
  };

  Survivors FindSurvivors(size_t keep);
  HypothesisList MomentHypotheses() const;
  HypothesisList GridHypotheses(const MatchTransform& centre) const;
  void AppendMeasured(HypothesisList& list, const Pose& pose, const AffineTransform& transform) const;
  void Winnow(HypothesisList& list, size_t keep);
  void ReevaluateHypotheses(HypothesisList& list) const;
  void AddPairDistance(HypothesisList& list) const;
  void RefineAndScoreHypotheses(HypothesisList& list);
  std::optional<PoseHypothesis> Conclude(HypothesisList finalists);

  const MatchRecord& first_;
  const MatchRecord& second_;
  const MatchParams& params_;
  ErrorRecord& error_;
  bool reachedEarlyStop_ = false;
};

}  // namespace kel
