/*
 * Matches the records of two sides pair by pair and keeps the closest hypothesis in one result. A
 * shared loop checks the arguments, prepares the detail table and collects a distance for each
 * pair, while the three entry points supply what is done with a pair: one rigid matcher, two of
 * them with a key-point stage after, or a matcher chosen by format tags. The result lives across
 * pairs, so a later pair has to beat the earlier ones. The function for serialised templates
 * decodes both and then takes the third way.
 */
#include "matching/all_pairs.h"

#include <algorithm>

#include "matching/hypothesis_matcher.h"
#include "matching/key_point_stage.h"
#include "matching/rigid_matcher.h"
#include "template/template_codec.h"

namespace kel {
namespace {

constexpr SourceFile kRigidFile{159};
constexpr SourceFile kTwoStageFile{162};
constexpr SourceFile kByFormatFile{66};

/// The key-point stage runs only while the best distance so far is at most this.
constexpr double kSecondStageUpperBound = 0.225;

using Records = std::span<const MatchRecord>;

/// One pair of records, and the way from what a matcher finds for it into the overall result.
class RecordPair {
 public:
  RecordPair(Records firsts, size_t i, Records seconds, size_t j, MatchResult& result, double& distance,
             const MatchParams& params)
      : first(firsts[i]),
        second(seconds[j]),
        i_(i),
        j_(j),
        result_(result),
        distance_(distance),
        params_(params) {}

  double OverallDistance() const { return result_.distance; }

  /// The pair's own distance, which starts at the initial one.
  double& Distance() { return distance_; }

  /// Makes the hypothesis the overall result if it is closer; true when that allows an early stop.
  bool Offer(const PoseHypothesis& hypothesis, const std::optional<WarpPair>& warp = std::nullopt) {
    // An equal distance keeps the earlier pair, and NaN is turned away. The distance in the result
    // is not reset in this loop, so the value that the caller put there is the first one to beat.
    if (!(hypothesis.distance < result_.distance)) return false;
    // Assigns only the base part of the result; the fields below must follow, or they would still
    // describe the previous best pair.
    static_cast<PoseHypothesis&>(result_) = hypothesis;
    result_.scale = params_.coordScale;
    result_.firstIndex = static_cast<int>(i_);
    result_.secondIndex = static_cast<int>(j_);
    result_.firstSize = first.storedSize;
    result_.secondSize = second.storedSize;
    // Also assigned when empty, so that a closer rigid hypothesis clears the warp of an earlier
    // one.
    result_.warp = warp;
    return hypothesis.distance < params_.earlyStopDistance;
  }

  // References into the caller's spans, which must outlive the pair.
  const MatchRecord& first;
  const MatchRecord& second;

 private:
  size_t i_;
  size_t j_;
  MatchResult& result_;
  double& distance_;
  const MatchParams& params_;
};

// `kStop` ends the loop as a success and `kFail` as a failure; with `kGoOn` the next pair follows.
enum class Next { kGoOn, kStop, kFail };

/// Runs `matchPair(RecordPair&)`, which answers a `Next`, on every pair in turn.
template <typename MatchPair>
Status ForEachPair(SourceFile file, Records first, Records second, MatchResult& result,
                   const MatchParams& params, PairDetailTable* details, ErrorRecord& error,
                   MatchPair matchPair) {
  const StageScope stage(file, error);
  if (first.empty() || second.empty() || params.pointStride < 1) {
    return Fail(file, ErrorCode::kInvalidArgument, error);
  }
  // A table that is switched off is freed; one that is switched on is built before the first pair
  // runs.
  if (details != nullptr && details->enable == kPairDetailsOff) {
    FreePairDetailTable(*details);
  } else if (details != nullptr &&
             !BuildPairDetailTable(first, second, *details, params.twoStage ? 1 : 0, error)) {
    return kFailed;
  }

  // Collected locally and stored only on success. Pairs that an early stop leaves out keep the
  // initial distance.
  decltype(result.pairDistances) distances;
  distances.fill(params.initialDistance);
  Next next = Next::kGoOn;
  for (size_t k = 0; k < first.size() * second.size() && next == Next::kGoOn; ++k) {
    double distance = params.initialDistance;
    // The second index runs fastest: with 3 second records, k = 4 is first record 1 and second
    // record 1.
    RecordPair pair(first, k / second.size(), second, k % second.size(), result, distance, params);
    next = matchPair(pair);
    // Pairs beyond the end of the array are still matched and can still win; only their own
    // distance is not kept.
    if (k < distances.size()) distances[k] = distance;
  }
  // The overall result may already hold a hypothesis from an earlier pair when this fails.
  if (next == Next::kFail) return kFailed;
  result.pairDistances = distances;
  return kOk;
}

// Runs both rigid matchers, then perhaps the key-point stage, which starts from their two
// transforms. The pair's distance is the smallest that any of these steps found, even if the
// overall result did not change.
Next MatchInTwoStages(RecordPair& pair, const MatchParams& params, ErrorRecord& error) {
  const auto lower = [&](const PoseHypothesis& h) {
    pair.Distance() = std::min(pair.Distance(), h.distance);
  };
  // One search object serves both rigid matchers of this pair.
  CoarseSearch search(pair.first, pair.second);
  std::array<MatchTransform, 2> transforms{};
  auto transform = transforms.begin();
  for (const auto matchRigidly : {MatchRecordPair, MatchRecordPairAlt}) {
    const auto rigid = matchRigidly(search, params, error);
    // A rigid matcher without a result fails the whole run here, whereas `MatchAllRecordPairs`
    // skips such a pair.
    if (!rigid) return Next::kFail;
    lower(*rigid);
    // One hypothesis above the limit ends the work on this pair: it is not offered, and neither
    // the remaining matcher nor the key-point stage runs. Its distance has been noted all the
    // same.
    if (rigid->distance > params.rigidScore.twoStageLimit) return Next::kGoOn;
    if (pair.Offer(*rigid)) return Next::kStop;
    *transform++ = rigid->transform;
  }

  const double overall = pair.OverallDistance();
  // Looks at the best distance over all pairs so far, not at this pair's own. An overall distance
  // of 0.3 skips the stage, being above 0.225.
  if (overall <= params.secondStageLowerBound || overall > kSecondStageUpperBound) return Next::kGoOn;
  const auto warped = RunKeyPointStage(pair.first, pair.second, transforms, params, error);
  // The stage can also end without a hypothesis and without failing; then the next pair follows.
  if (!warped) return warped.Failed() ? Next::kFail : Next::kGoOn;
  lower(*warped);
  pair.Offer(*warped, warped->warp);
  return warped->distance < params.earlyStopDistance ? Next::kStop : Next::kGoOn;
}

// Picks a matcher from the tag families of both sides. A moment setting other than 0, or a family
// of `kOther` on either side, overrides the configured settings.
uint32_t ChooseMatcher(const MatchParams& params) {
  const TagFamily input = FamilyOfTag(params.inputTag);
  const TagFamily enrolled = FamilyOfTag(params.enrolledTag);
  if (params.momentSetting != 0 || input == TagFamily::kOther || enrolled == TagFamily::kOther) {
    return kBestHypothesisMatcher;
  }
  // The suffix names the input's family first and the enrolled one second: an input of `kM`
  // against an enrolled family other than `kM` reads `matcherMB`.
  const uint32_t ofInputM = enrolled == TagFamily::kM ? params.matcherMM : params.matcherMB;
  const uint32_t ofInputB = enrolled == TagFamily::kM ? params.matcherBM : params.matcherBB;
  const uint32_t setting = input == TagFamily::kM ? ofInputM : ofInputB;
  // A smaller setting leaves the choice to the families: equal ones take the best hypothesis,
  // different ones the distinct hypotheses.
  if (setting >= kDistinctHypothesesMatcher) return setting;
  return input == enrolled ? kBestHypothesisMatcher : kDistinctHypothesesMatcher;
}

// Any value besides the two named ones is passed on to the multi matcher as its argument.
std::optional<PoseHypothesis> RunChosenMatcher(uint32_t chosen, HypothesisMatcher& matcher) {
  if (chosen == kBestHypothesisMatcher) return matcher.MatchHypothesesBest();
  if (chosen == kDistinctHypothesesMatcher) return matcher.MatchHypothesesDistinct();
  return matcher.MatchHypothesesMulti(chosen);
}

}  // namespace

Status MatchAllRecordPairs(Records first, Records second, MatchResult& result, const MatchParams& params,
                           PairDetailTable* details, ErrorRecord& error) {
  return ForEachPair(kRigidFile, first, second, result, params, details, error, [&](RecordPair& pair) {
    // Saved before each pair, so that undoing a skipped pair's error keeps whatever was recorded
    // earlier.
    const ErrorRecord before = error;
    CoarseSearch search(pair.first, pair.second);
    const auto found = MatchRecordPair(search, params, error);
    if (!found) {
      error = before;  // Skipping a pair is no failure, and must not hide the cause of a later one.
      return Next::kGoOn;
    }
    pair.Distance() = found->distance;
    return pair.Offer(*found) ? Next::kStop : Next::kGoOn;
  });
}

Status MatchAllRecordPairsTwoStage(Records first, Records second, MatchResult& result,
                                   const MatchParams& params, PairDetailTable* details, ErrorRecord& error) {
  return ForEachPair(kTwoStageFile, first, second, result, params, details, error,
                     [&](RecordPair& pair) { return MatchInTwoStages(pair, params, error); });
}

Status MatchAllRecordPairsByFormat(Records first, Records second, MatchResult& result, MatchParams& params,
                                   PairDetailTable* details, ErrorRecord& error) {
  return ForEachPair(kByFormatFile, first, second, result, params, details, error, [&](RecordPair& pair) {
    // Written back into `params`, where the caller can read which matcher was chosen.
    params.chosenMatcher = ChooseMatcher(params);
    HypothesisMatcher matcher(pair.first, pair.second, params, error);
    if (const auto found = RunChosenMatcher(params.chosenMatcher, matcher)) {
      pair.Distance() = found->distance;
      pair.Offer(*found);
    }
    // The matcher itself tells whether to stop, so the answer of `Offer` is not needed, and a stop
    // is possible even without a hypothesis. Since `kFail` is not returned here, a pair without a
    // match does not fail the run.
    return matcher.ReachedEarlyStop() ? Next::kStop : Next::kGoOn;
  });
}

// Decodes both templates before building match data for either. The first becomes the reference
// side and the second the input side, so `firstIndex` in the result counts records of the first
// template.
Status MatchSerialisedTemplates(ByteView first, ByteView second, MatchResult& result, MatchParams& params,
                                ErrorRecord& error) {
  auto firstPages = DecodeTemplate(first, error);
  if (!firstPages) return kFailed;
  auto secondPages = DecodeTemplate(second, error);
  if (!secondPages) return kFailed;
  // The pages are moved from and must not be used after this.
  const auto firstRecords = BuildMatchData(std::move(*firstPages), MatchSide::kReference, params, error);
  if (!firstRecords) return Fail(kByFormatFile, ErrorCode::kStepFailed, error);
  const auto secondRecords = BuildMatchData(std::move(*secondPages), MatchSide::kInput, params, error);
  if (!secondRecords) return Fail(kByFormatFile, ErrorCode::kStepFailed, error);
  return MatchAllRecordPairsByFormat(*firstRecords, *secondRecords, result, params, nullptr, error);
}

}  // namespace kel
