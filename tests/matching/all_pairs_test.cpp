#include "matching/all_pairs.h"

#include <vector>

#include "fixtures.h"
#include "matching/final_score.h"
#include "matching/hypothesis_matcher.h"
#include "matching/key_point_stage.h"
#include "matching/moment_pairs.h"
#include "matching/pair_distance.h"
#include "matching/refinement.h"
#include "matching/warp_candidates.h"
#include "support/memory_watch.h"

namespace kel::test {
namespace {

class EveryDriver : public testing::TestWithParam<Driver> {
 protected:
  MatchRecord Reference(const SegmentList& lines) const { return RecordOf(lines, params_); }
  MatchRecord Input(const SegmentList& lines) const { return RecordOf(lines, params_, MatchSide::kInput); }

  MatchParams params_ = ParamsFor(GetParam());
};

std::string NameOf(const testing::TestParamInfo<Driver>& test) {
  return std::array{"OneStage", "TwoStage", "ByFormat"}[test.index];
}

INSTANTIATE_TEST_SUITE_P(Matching, EveryDriver, testing::ValuesIn(kDrivers), NameOf);

TEST_P(EveryDriver, RecoversKnownPoses) {
  const PalmView views[] = {{.shift = {9, -7}},
                            {.degrees = 8},
                            {.degrees = -13, .shift = {-4, 5}},
                            {.scale = 1.07},
                            {.degrees = 4, .scale = 0.94, .shift = {3, 3}},
                            {.size = {160, 150}, .degrees = -5, .shift = {6, 2}},
                            {.size = {128, 136}, .degrees = 3, .scale = 0.96}};
  constexpr int kPalms = 5;
  double sum = 0;
  for (const PalmView& view : views) {
    for (int seed = 1; seed <= kPalms; ++seed) {
      SCOPED_TRACE(testing::Message() << "view " << &view - views << ", palm " << seed);
      const SyntheticPalm palm = MakePalm(seed);
      const MatchResult result = Match(GetParam(), DrawLines(palm), DrawLines(palm, view), params_);
      // The coarse search stops at the first good enough pose, which can be one of its steps off.
      EXPECT_LT(PoseError(result, {}, view), 3.0);
      EXPECT_EQ(Size(result.secondSize), view.size);
      sum += PoseError(result, {}, view);
    }
  }
  EXPECT_LT(sum / (kPalms * std::size(views)), 1.5);
}

TEST_P(EveryDriver, EverySamePalmIsCloserThanEveryOtherPalm) {
  constexpr size_t kPalms = 50;
  // Only the two-stage driver gives up on another palm early enough for every pair to be tried here.
  const size_t others = GetParam() == Driver::kTwoStage ? kPalms - 1 : 3;
  std::vector<MatchRecord> enrolled;
  std::vector<MatchRecord> probes;
  for (size_t i = 0; i < kPalms; ++i) {
    // Among sparser lines, about one pair in a hundred settles on a wrong pose and is stopped at the gate.
    const SyntheticPalm palm = MakePalm(100 + i, 55);
    enrolled.push_back(Reference(DrawLines(palm, TypicalView(2 * i))));
    probes.push_back(Input(DrawLines(palm, TypicalView(2 * i + 1))));
  }
  double worstSame = kLowestDistance;
  double bestOther = kUnscoredDistance;
  for (size_t i = 0; i < kPalms; ++i) {
    const auto distance = [&](size_t j) {
      return Match(GetParam(), {&enrolled[i], 1}, {&probes[j % kPalms], 1}, params_).distance;
    };
    worstSame = std::max(worstSame, distance(i));
    for (size_t j = i + 1; j <= i + others; ++j) bestOther = std::min(bestOther, distance(j));
  }
  EXPECT_LT(worstSame, bestOther);
  RecordProperty("worstSame", std::to_string(worstSame));
  RecordProperty("bestOther", std::to_string(bestOther));
}

TEST_P(EveryDriver, FindsThePlantedPairAndStopsEarly) {
  const SyntheticPalm palm = MakePalm(1);
  const PalmView view = {.size = {150, 146}, .degrees = 3, .jitter = 0.5};
  const MatchRecord first[] = {Reference(DrawLines(MakePalm(2), {.size = {120, 120}})),
                               Reference(DrawLines(palm))};
  const MatchRecord second[] = {Input(DrawLines(MakePalm(3), {.size = {200, 130}})),
                                Input(DrawLines(palm, view)), Input(DrawLines(MakePalm(4)))};
  const MatchResult planted = Match(GetParam(), first, second, params_);
  EXPECT_EQ(std::pair(planted.firstIndex, planted.secondIndex), std::pair(1, 1));
  EXPECT_EQ(planted.firstSize, (ListSize{140, 140}));
  EXPECT_LT(PoseError(planted, {}, view), 1.5);
  for (size_t j = 0; j < 3; ++j) {
    EXPECT_EQ(planted.pairDistances[j],
              Match(GetParam(), {first, 1}, {&second[j], 1}, params_).pairDistances[0]);
    EXPECT_GT(planted.pairDistances[j], planted.distance);
  }

  // The perfect pair comes last: an early stop never sees it, and of two perfect pairs the first wins.
  const MatchRecord rising[] = {second[0], second[1], Input(DrawLines(palm)), Input(DrawLines(palm))};
  EXPECT_EQ(Match(GetParam(), {&first[1], 1}, rising, params_).secondIndex, 2);
  params_.earlyStopDistance = 0.12;
  const MatchResult stopped = Match(GetParam(), {&first[1], 1}, rising, params_);
  EXPECT_EQ(stopped.secondIndex, 1);
  EXPECT_EQ(stopped.pairDistances[1], stopped.distance);
  EXPECT_EQ(stopped.pairDistances[2], 0.3);
}

TEST_P(EveryDriver, TinyAndHostileRecordsNeverMatch) {
  const SegmentList palm = DrawLines(MakePalm(1));
  const SegmentList tiny[] = {
      ListOf({Chain({70, 70}, 0, 0, 1), {}}), ListOf({Chain({60, 70}, 1, 0, 5), Chain({70, 60}, 0, 1, 5)}),
      ListOf({Chain({200, 200}, 1, 0, 50), Chain({0, 0}, 1, 0, 50)}),  // No point lies in the region.
      ListOf({Chain({2, 2}, 1, 1, 3), Chain({2, 3}, 0, 0, 3)}, {7, 7})};
  const auto expectNoMatch = [&](const SegmentList& a, const SegmentList& b) {
    MatchResult result;
    ErrorRecord error;
    const Status status =
        RunDriver(GetParam(), std::array{Reference(a)}, std::array{Input(b)}, result, params_, error);
    // A pair that collapses fails the two-stage driver; the others skip it and leave no error behind.
    EXPECT_TRUE(status || GetParam() == Driver::kTwoStage);
    EXPECT_EQ(error.set, !status);
    EXPECT_EQ(result.firstIndex, -1);
  };
  for (const SegmentList& lines : tiny) {
    SCOPED_TRACE(&lines - tiny);
    expectNoMatch(palm, lines);
    expectNoMatch(lines, palm);
    expectNoMatch(lines, lines);
  }
  const SegmentList cross = ListOf({Chain({3, 3}, 1, 1, 250), Chain({250, 3}, -1, 1, 240)}, {256, 256});
  expectNoMatch(palm, cross);
  expectNoMatch(cross, palm);
}

TEST_P(EveryDriver, EmptyArraysAreRefused) {
  const MatchRecord record = Reference(DrawLines(MakePalm(1)));
  MatchResult result;
  ErrorRecord error;
  EXPECT_FALSE(RunDriver(GetParam(), {&record, 1}, {}, result, params_, error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

TEST_P(EveryDriver, EveryRefusedAllocationEndsTheMatchAsOutOfMemory) {
  const SyntheticPalm palm = MakePalm(1, 20);
  const MatchRecord first = Reference(DrawLines(palm));
  const PageList pages = BuildPageList(DrawFeatures(palm, {.degrees = 2}));
  for (int n = 1;; ++n) {
    const MemoryWatch memory;
    ErrorRecord error;
    try {
      PageList copy = pages;
      const RefusedAllocation refusal(n);
      const auto second = BuildMatchData(std::move(copy), MatchSide::kInput, params_, error);
      MatchResult result;
      ASSERT_TRUE(RunDriver(GetParam(), {&first, 1}, second.value(), result, params_, error));
      ASSERT_FALSE(refusal.Happened());
      ASSERT_EQ(result.firstIndex, 0);
      break;
    } catch (const std::bad_alloc&) {
      ASSERT_EQ(error.code, ErrorCode::kOutOfMemory) << n;
    }
    ASSERT_TRUE(memory.Balanced()) << n;
  }
}

TEST(TwoStage, WarpImprovesABentPairWithinItsBounds) {
  int improved = 0;
  for (uint64_t seed = 1; seed <= 10; ++seed) {
    const SyntheticPalm palm = MakePalm(seed, 50);
    const SegmentList flat = DrawLines(palm);
    const SegmentList bent = DrawLines(palm, {.degrees = 2, .bend = 3});
    const MatchResult rigid = Match(Driver::kTwoStage, flat, bent, {.secondStageLowerBound = 1});
    const MatchResult warped = Match(Driver::kTwoStage, flat, bent, {});
    EXPECT_FALSE(rigid.warp || rigid.displacementField);
    EXPECT_LE(warped.distance, rigid.distance);
    EXPECT_EQ(warped.warp.has_value(), warped.displacementField.has_value());
    improved += warped.warp && !warped.warp->forward.seedFlag ? 1 : 0;
  }
  EXPECT_GE(improved, 8);
}

/// The key-point stage written out once more over the library's candidate warps, warped distances and
/// warped score: the cut to at most three of half, the distances back, the cut to one and the acceptance.
std::optional<WarpHypothesis> KeyPointStageLiterally(const MatchRecord& p, const MatchRecord& q,
                                                     const std::array<MatchTransform, 2>& rigid,
                                                     const MatchParams& params) {
  std::array<AffineTransform, 2> seeds{};
  for (size_t i = 0; i < 2; ++i) seeds[i] = AffinePart(TransformToPixel(q.size, p.size, rigid[i]));
  ErrorRecord error;
  const WarpCandidates candidates = BuildCandidateWarps(q, p, seeds, error).value();
  std::vector<PoseHypothesis> list;
  WarpedPairMeter forward(q, p, params.pointStride);
  for (const RadialWarp& warp : candidates) {
    const PairDistance fit = forward.CalcWarpedPairDistance(warp);
    list.push_back({.hypothesisIndex = static_cast<int>(list.size()),
                    .transform = ToProjective(warp.Affine()),
                    .distance = fit.distance,
                    .windowCells = {.second = fit.window}});
  }
  const auto cut = [&](size_t keep, double limit) {
    std::ranges::stable_sort(
        list, {}, [](const PoseHypothesis& h) { return std::pair(h.distance, h.hypothesisIndex); });
    if (list.size() > keep) list.resize(keep);
    if (limit >= 0) std::erase_if(list, [&](const PoseHypothesis& h) { return h.distance > limit; });
  };
  cut(std::max<size_t>(1, std::min<size_t>(3, list.size() / 2)), params.hypothesisCutFirst);
  WarpedPairMeter backward(p, q, 1);
  for (PoseHypothesis& h : list) {
    const PairDistance fit = backward.CalcWarpedPairDistance(FitInverseWarp(candidates[h.hypothesisIndex]));
    h.distance += fit.distance;
    h.windowCells.first = fit.window;
  }
  cut(1, params.initialDistance);
  if (list.empty() || !(params.warpScore.acceptLimit > list[0].distance)) return std::nullopt;
  const RadialWarp& warp = candidates[list[0].hypothesisIndex];
  WarpHypothesis best = {list[0], {warp, FitInverseWarp(warp)}};
  if (params.scoreHypotheses && !CalcWarpedMatchScore(p, q, best.warp, best, params, error))
    return std::nullopt;
  best.transform = TransformToNormalised(q.size, p.size, best.transform);
  return best;
}

TEST(TwoStage, KeyPointStageAgreesWithACutByCutReading) {
  int accepted = 0;
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    const SyntheticPalm palm = MakePalm(seed, 50);
    const MatchRecord first = RecordOf(DrawLines(palm));
    const MatchRecord second = RecordOf(DrawLines(seed % 3 == 0 ? MakePalm(seed + 20, 50) : palm,
                                                  {.degrees = 2, .shift = {-2, 1}, .bend = 3}));
    const std::array<MatchTransform, 2> rigid = {kIdentityTransform, {1, 0.03, 0.01, -0.03, 1, 0, 0, 0, 1}};
    for (const int mode : {-1, 0, 2}) {
      MatchParams params;
      SetDefaultMatchParams(mode, params);
      SCOPED_TRACE(testing::Message() << "palm " << seed << ", mode " << mode);
      ErrorRecord error;
      const auto found = RunKeyPointStage(first, second, rigid, params, error);
      const auto expected = KeyPointStageLiterally(first, second, rigid, params);
      ASSERT_FALSE(found.Failed());
      ASSERT_EQ(static_cast<bool>(found), expected.has_value());
      if (!found) continue;
      ++accepted;
      EXPECT_EQ(found->distance, expected->distance);
      EXPECT_EQ(found->transform, expected->transform);
      EXPECT_EQ(found->hypothesisIndex, expected->hypothesisIndex);
      EXPECT_EQ(found->windowCells.first, expected->windowCells.first);
      EXPECT_EQ(found->windowCells.second, expected->windowCells.second);
    }
  }
  EXPECT_GT(accepted, 10);
}

TEST(TwoStage, WarpOfALaterPairUsesThatPairsSizes) {
  const SyntheticPalm palm = MakePalm(1, 50);
  const MatchRecord first = RecordOf(DrawLines(palm));
  const MatchRecord second[] = {RecordOf(DrawLines(MakePalm(9), {.size = {200, 120}})),
                                RecordOf(DrawLines(palm, {.bend = 3}))};
  const MatchResult alone = Match(Driver::kTwoStage, {&first, 1}, {&second[1], 1}, {});
  ASSERT_TRUE(alone.warp);
  EXPECT_EQ(Match(Driver::kTwoStage, {&first, 1}, second, {}).transform, alone.transform);
}

TEST(TwoStage, OneStageScoreModelClosesTheGate) {
  MatchParams params = ParamsFor(Driver::kOneStage);
  params.twoStage = true;
  const SegmentList lines = DrawLines(MakePalm(1));
  EXPECT_EQ(Match(Driver::kTwoStage, lines, lines, params).distance, 0.3);
}

TEST(ByFormat, TagsAndSettingsChooseAMatcherThatWorksInEveryMode) {
  using enum FormatTag;
  struct Case {
    FormatTag input;
    FormatTag enrolled;
    uint32_t chosen;
    int mode;
  };
  const Case cases[] = {{kHM, kH2, 1, -1}, {kHL, kHD, 2, 0}, {kHB, kHM, 5, 1},
                        {kHD, kHB, 99, 2}, {kHC, kHM, 1, 3}, {kH2, kHB, 2, 4}};
  const PalmView view = {.degrees = 1, .shift = {2, -1}};
  const MatchRecord first = RecordOf(DrawLines(MakePalm(1)));
  const MatchRecord second = RecordOf(DrawLines(MakePalm(1), view));
  for (const Case& c : cases) {
    MatchParams params = {.matcherBB = 99, .matcherBM = 5, .matcherMB = 1};
    SetDefaultMatchParams(c.mode, params);
    params.inputTag = static_cast<uint32_t>(c.input);
    params.enrolledTag = static_cast<uint32_t>(c.enrolled);
    MatchResult result;
    ErrorRecord error;
    ASSERT_TRUE(RunDriver(Driver::kByFormat, {&first, 1}, {&second, 1}, result, params, error));
    EXPECT_FALSE(error.set);
    EXPECT_EQ(params.chosenMatcher, c.chosen);
    EXPECT_LT(PoseError(result.transform, {}, view), 1.5) << c.mode;
  }
}

/// The best-hypothesis and distinct-hypotheses matchers written out once more, list by list and cut by cut,
/// over the library's distances, refinement and final score.
class LiteralHypotheses {
 public:
  LiteralHypotheses(const MatchRecord& p, const MatchRecord& q, const MatchParams& params)
      : p_(p), q_(q), params_(params) {}

  std::optional<PoseHypothesis> Best() {
    auto [moments, grid] = Sources(2);
    std::optional<PoseHypothesis> out;
    if (!moments.empty() && (grid.empty() || grid[0].distance > moments[0].distance)) {
      out = moments[0];
    } else if (!grid.empty()) {
      out = grid[0];
    }
    if (!out) return out;
    std::vector<PoseHypothesis> single = {*out};
    if (params_.refineHypotheses) RefineAndScore(single);
    if (single.empty()) return std::nullopt;
    return single[0];
  }

  std::optional<PoseHypothesis> Distinct() {
    auto [moments, grid] = Sources(0);
    std::vector<PoseHypothesis> merged = moments;
    merged.insert(merged.end(), grid.begin(), grid.end());
    std::ranges::stable_sort(
        merged, {}, [](const PoseHypothesis& h) { return std::pair(h.distance, h.hypothesisIndex); });
    std::vector<PoseHypothesis> thinned;
    for (const PoseHypothesis& h : merged) {
      bool apart = true;
      for (const PoseHypothesis& kept : thinned) {
        double squared = 0;
        for (int i = 0; i < 6; ++i)
          squared += (h.transform[i] - kept.transform[i]) * (h.transform[i] - kept.transform[i]);
        apart = apart && !(std::sqrt(squared) < 0.1);
      }
      if (apart) thinned.push_back(h);
      if (thinned.size() == 2) break;
    }
    if (params_.refineHypotheses) RefineAndScore(thinned);
    if (thinned.empty()) return std::nullopt;
    return *std::ranges::min_element(thinned, {}, &PoseHypothesis::distance);
  }

  bool stopped = false;
  size_t momentHypotheses = 0;  ///< Before the cuts.

 private:
  using List = std::vector<PoseHypothesis>;

  std::pair<List, List> Sources(int lastKeep) {
    List moments;
    if (p_.fewOutlinePointsB && q_.fewOutlinePointsB) {
      ErrorRecord error;
      const MomentPairList items =
          BuildMomentPairs(q_.momentGrid, p_.momentGrid, params_.momentRange, error).value();
      for (const MomentPairItem& item : items) Append(moments, item.pose, item.transform);
      momentHypotheses = moments.size();
    }
    List grid;
    if (!moments.empty()) {
      Pipeline(moments, lastKeep);
      if (moments.empty()) return {moments, grid};
    }
    const MatchTransform centre = moments.empty() ? kIdentityTransform : moments[0].transform;
    const double spacing = std::min(p_.NormalisedSpacing(), q_.NormalisedSpacing());
    const double alpha = params_.gridAngleStepFactor * spacing;
    const double step = params_.gridShiftStepFactor * spacing;
    for (int i = -params_.gridAngleSteps; i <= params_.gridAngleSteps; ++i) {
      for (int j = -params_.gridShiftSteps; j <= params_.gridShiftSteps; ++j) {
        for (int k = -params_.gridShiftSteps; k <= params_.gridShiftSteps; ++k) {
          const double d[6] = {std::cos(i * alpha), -std::sin(i * alpha), k * step,
                               std::sin(i * alpha), std::cos(i * alpha),  j * step};
          AffineTransform t{};
          for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 3; ++c) t[3 * r + c] = d[3 * r] * centre[c] + d[3 * r + 1] * centre[3 + c];
            t[3 * r + 2] += d[3 * r + 2];
          }
          Append(grid, {}, t);
        }
      }
    }
    Pipeline(grid, lastKeep);
    return {moments, grid};
  }

  void Append(List& list, const Pose& pose, const AffineTransform& t) const {
    const auto fit = CalcPairDistanceSampled(p_, q_, t, params_.pointStride);
    if (!fit) return;
    list.push_back({.hypothesisIndex = static_cast<int>(list.size()),
                    .pose = pose,
                    .transform = ToProjective(t),
                    .distance = fit->distance,
                    .windowCells = {.second = fit->window}});
  }

  static void Cut(List& list, size_t keep, double limit) {
    std::ranges::stable_sort(
        list, {}, [](const PoseHypothesis& h) { return std::pair(h.distance, h.hypothesisIndex); });
    if (keep > 0 && keep < list.size()) list.resize(keep);
    if (limit >= 0) {
      size_t leading = 0;
      while (leading < list.size() && list[leading].distance <= limit) ++leading;
      list.resize(leading);
    }
  }

  void Pipeline(List& list, int lastKeep) {
    Cut(list, static_cast<size_t>(static_cast<double>(list.size()) * 0.1), params_.hypothesisCutFirst);
    if (params_.pointStride > 1) {
      List kept;
      for (PoseHypothesis h : list) {
        if (const auto fit = CalcPairDistanceSampled(p_, q_, AffinePart(h.transform), 1)) {
          h.distance = fit->distance;
          h.windowCells.second = fit->window;
          kept.push_back(h);
        }
      }
      list = kept;
      Cut(list, static_cast<size_t>(static_cast<double>(list.size()) * 0.1), params_.hypothesisCutSecond);
    }
    List kept;
    for (PoseHypothesis h : list) {
      if (const auto fit = CalcPairDistance(p_, q_, AffinePart(h.transform))) {
        h.distance += fit->distance;
        h.windowCells.first = fit->window;
        kept.push_back(h);
      }
    }
    list = kept;
    Cut(list, static_cast<size_t>(lastKeep), params_.initialDistance);
    if (!params_.refineHypotheses && params_.scoreHypotheses) RefineAndScore(list);
  }

  void RefineAndScore(List& list) {
    List kept;
    for (PoseHypothesis h : list) {
      ErrorRecord error;
      if (params_.refineHypotheses && !RefineRegistration(p_, q_, h, params_, error)) continue;
      if (params_.scoreHypotheses && !CalcFinalMatchScore(p_, q_, h, params_, error)) continue;
      kept.push_back(h);
      if (params_.earlyStopDistance > h.distance) {
        stopped = true;
        break;
      }
    }
    list = kept;
  }

  const MatchRecord& p_;
  const MatchRecord& q_;
  const MatchParams& params_;
};

TEST(ByFormat, MatchersAgreeWithAListByListReading) {
  int withMoments = 0;
  for (const int mode : {0, 1, 3, 4}) {
    MatchParams params;
    SetDefaultMatchParams(mode, params);
    params.momentSetting = kBuildMomentGrid;
    for (const uint64_t palm : {1, 2}) {
      const MatchRecord first = RecordOf(DrawLines(MakePalm(1)), params);
      const MatchRecord second =
          RecordOf(DrawLines(MakePalm(palm), TypicalView(palm + 7)), params, MatchSide::kInput);
      for (const double earlyStop : {kLowestDistance, 0.2}) {
        params.earlyStopDistance = earlyStop;
        for (const bool refine : {true, false}) {
          params.refineHypotheses = refine;
          SCOPED_TRACE(testing::Message() << "mode " << mode << ", palm " << palm << ", refine " << refine);
          ErrorRecord error;
          HypothesisMatcher best(first, second, params, error);
          LiteralHypotheses literalBest(first, second, params);
          const auto found = best.MatchHypothesesBest();
          const auto expected = literalBest.Best();
          ASSERT_EQ(found.has_value(), expected.has_value());
          if (found) {
            EXPECT_EQ(found->distance, expected->distance);
            EXPECT_EQ(found->transform, expected->transform);
            EXPECT_EQ(found->hypothesisIndex, expected->hypothesisIndex);
            EXPECT_EQ(found->windowCells.secondScore, expected->windowCells.secondScore);
          }
          EXPECT_EQ(best.ReachedEarlyStop(), literalBest.stopped);
          HypothesisMatcher distinct(first, second, params, error);
          LiteralHypotheses literalDistinct(first, second, params);
          const auto two = distinct.MatchHypothesesDistinct();
          const auto expectedTwo = literalDistinct.Distinct();
          ASSERT_EQ(two.has_value(), expectedTwo.has_value());
          if (two) {
            EXPECT_EQ(two->distance, expectedTwo->distance);
            EXPECT_EQ(two->transform, expectedTwo->transform);
          }
          EXPECT_EQ(distinct.ReachedEarlyStop(), literalDistinct.stopped);
          withMoments += literalBest.momentHypotheses > 0 ? 1 : 0;
        }
      }
    }
  }
  EXPECT_EQ(withMoments, 32);  // Both sources of hypotheses take part everywhere.
}

TEST(ByFormat, MatchesSerialisedTemplates) {
  const PalmView view = {.degrees = -4, .shift = {5, 2}};
  const Bytes first = Serialise(DrawFeatures(MakePalm(1)));
  const Bytes second = Serialise(DrawFeatures(MakePalm(1), view));
  MatchParams params = ParamsFor(Driver::kByFormat);
  MatchResult result;
  ErrorRecord error;
  ASSERT_TRUE(MatchSerialisedTemplates(first, second, result, params, error));
  EXPECT_LT(PoseError(result.transform, {}, view), 1.5);
  EXPECT_TRUE(result.displacementField);
  EXPECT_FALSE(MatchSerialisedTemplates(first, ByteView(second).first(40), result, params, error));
}

TEST(PairDetails, AreBuiltWhenEnabledAndFreedWhenNot) {
  const MatchRecord first = RecordOf(DrawLines(MakePalm(1), {.size = {130, 120}}));
  const std::vector second(2, RecordOf(DrawLines(MakePalm(2))));
  PairDetailTable table = {.enable = 0};
  MatchResult result;
  ErrorRecord error;
  ASSERT_TRUE(MatchAllRecordPairsTwoStage({&first, 1}, second, result, {}, &table, error));
  ASSERT_EQ(table.entries.size(), 2U);
  EXPECT_EQ(table.entries[1][0].pixels, Bytes(130 * 120 * 3, 255));
  EXPECT_EQ(table.entries[1][4].size, (Size{140, 140}));
  table.enable = kPairDetailsOff;
  ASSERT_TRUE(MatchAllRecordPairsTwoStage({&first, 1}, second, result, {}, &table, error));
  EXPECT_TRUE(table.entries.empty());
  EXPECT_EQ(table.columns, 2);
}

}  // namespace
}  // namespace kel::test
