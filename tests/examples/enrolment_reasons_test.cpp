#include "demo/enrolment_reasons.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "demo/evaluation.h"
#include "host/matching.h"
#include "palm_renderer/renderer.h"

namespace demo {
namespace {

using Kind = EnrolmentProblem::Kind;

example::Capture ShotOf(const palm::Palm& hand, double turn, uint64_t seed) {
  return example::Capture(
      example::Planes{.palm = palm::Render(hand, palm::ShotAt({.roll = turn}, seed)).pixels});
}

/// A module set up as the demo's evaluation sets up its own.
class EnrolmentReasons : public testing::Test {
 protected:
  EnrolmentReasons() {
    SetUpForStillFrames(module_);
    inbox_.Listen(module_);
  }

  /// Presents the shots, named by their keys, and explains the failure.
  std::vector<EnrolmentProblem> Explain(
      std::initializer_list<std::pair<std::string, const example::Capture*>> shots) {
    WatchedEnrolment enrolment(module_, inbox_);
    for (const auto& [name, shot] : shots) {
      EXPECT_EQ(enrolment.Present(*shot, name).type, kZelStatusAccepted) << name;
    }
    EXPECT_FALSE(enrolment.Finished());
    return enrolment.Explain(scores_);
  }

  /// The sample that a shot makes as the first of an enrolment.
  std::vector<uint8_t> SampleOf(const example::Capture& shot) {
    example::Enrolment enrolment(module_);
    enrolment.Present(shot);
    const example::ByteSpan block = enrolment.Samples().Blocks().at(0);
    return {block.begin(), block.end()};
  }

  const ModuleSettings settings_ = example::MakeExampleSettings();
  const AgreementScores scores_ = AgreementScores::Of(settings_);
  TraceInbox inbox_;
  example::Session module_{example::Session::kPlainSensor, settings_, inbox_.Context()};
};

TEST_F(EnrolmentReasons, ScoresComeFromTheSettings) {
  EXPECT_DOUBLE_EQ(scores_.acceptance, -0.2083);
  EXPECT_DOUBLE_EQ(scores_.consistency, -0.21);
}

// Two shots of one palm and a third of another: the third is dropped for not matching the first, and the two
// that stay agree.
TEST_F(EnrolmentReasons, NameTheShotOfAnotherPalm) {
  const palm::Palm owner(1);
  const palm::Palm stranger(2);
  const example::Capture first = ShotOf(owner, 0, 1);
  const example::Capture second = ShotOf(owner, 0, 2);
  const example::Capture third = ShotOf(stranger, 0, 3);
  const std::vector<EnrolmentProblem> problems =
      Explain({{"first", &first}, {"second", &second}, {"stranger", &third}});

  ASSERT_EQ(problems.size(), 1U);
  const EnrolmentProblem& problem = problems.front();
  EXPECT_EQ(problem.kind, Kind::kNoMatchWithFirst);
  EXPECT_EQ(problem.probe, "stranger");
  EXPECT_EQ(problem.enrolled, "first");
  EXPECT_LT(problem.score, scores_.consistency);
  EXPECT_EQ(Describe(problem, scores_).rfind("stranger against first scores -0.", 0), 0U);
  EXPECT_NE(Describe(problem, scores_).find(", below -0.2100,"), std::string::npos);
}

// The first shot is of another palm: the two good shots fail against it, and the first is the one to blame.
TEST_F(EnrolmentReasons, SuspectTheFirstShotWhenTwoFailAgainstIt) {
  const example::Capture stranger = ShotOf(palm::Palm(2), 0, 3);
  const example::Capture second = ShotOf(palm::Palm(1), 0, 1);
  const example::Capture third = ShotOf(palm::Palm(1), 0, 2);
  const std::vector<EnrolmentProblem> problems =
      Explain({{"stranger", &stranger}, {"second", &second}, {"third", &third}});

  ASSERT_EQ(problems.size(), 2U);
  for (const EnrolmentProblem& problem : problems) {
    EXPECT_EQ(problem.kind, Kind::kNoMatchWithFirst);
    EXPECT_EQ(problem.enrolled, "stranger");
  }
  const std::vector<std::string> lines = DescribeAll(problems, scores_);
  ASSERT_GE(lines.size(), 3U);
  EXPECT_EQ(lines[2],
            "stranger may be the shot at fault: second and third fail against it, and every shot is measured "
            "against the first usable one");
}

// Hand-made problems: which together suggest a first shot at fault, and which a hand that moved too far.
TEST(DescribeAll, AddsWhatTheProblemsSuggestTogether) {
  const AgreementScores scores{.consistency = -0.21, .acceptance = -0.2083};
  const auto against = [](const char* probe, const char* enrolled, double score,
                          Kind kind = Kind::kNoMatchWithFirst) {
    return EnrolmentProblem{.kind = kind, .probe = probe, .enrolled = enrolled, .score = score};
  };
  const std::string suspect =
      "a may be the shot at fault: b, c and d fail against it, and every shot is measured "
      "against the first usable one";
  const std::string movement =
      "see how far a hand may move between shots: docs/host-guide.md, \"How far a hand may move\"";
  const struct {
    const char* what;
    std::vector<EnrolmentProblem> problems;
    std::vector<std::string> notes;
  } kCases[] = {
      {"one shot against the first", {against("b", "a", -0.25)}, {}},
      {"one against the first, one pair",
       {against("b", "a", -0.25), against("c", "b", -0.25, Kind::kDisagree)},
       {}},
      {"three against the first",
       {against("b", "a", -0.25), against("c", "a", -0.24), against("d", "a", -0.23)},
       {suspect}},
      {"at the floor", {against("c", "b", -0.3, Kind::kDisagree)}, {movement}},
      {"at the floor as a float", {against("b", "a", static_cast<float>(-0.3))}, {movement}},
      {"just above the floor", {against("b", "a", -0.2999)}, {}},
      {"both",
       {against("b", "a", -0.3), against("c", "a", -0.24), against("d", "a", -0.3)},
       {suspect, movement}},
  };
  for (const auto& [what, problems, notes] : kCases) {
    std::vector<std::string> expected;
    for (const EnrolmentProblem& problem : problems) expected.push_back(Describe(problem, scores));
    expected.insert(expected.end(), notes.begin(), notes.end());
    EXPECT_EQ(DescribeAll(problems, scores), expected) << what;
  }
  EXPECT_EQ(
      Describe(against("b", "a", -0.3), scores),
      "b against a scores -0.3000 (the floor: no pose fits, as for a hand turned too far or another hand), "
      "below -0.2100, which a shot must reach against the first");
}

// Turned by 22°, this shot of palm 1 finds nothing against the first, which does match it the other way.
TEST_F(EnrolmentReasons, ScoreTheDroppedSampleInTheDirectionOfTheCrossMatch) {
  const palm::Palm hand(1);
  const example::Capture first = ShotOf(hand, 0, 1);
  const example::Capture turned = ShotOf(hand, 22, 2);
  const std::vector<EnrolmentProblem> problems = Explain({{"first", &first}, {"turned", &turned}});
  ASSERT_EQ(problems.size(), 1U);
  EXPECT_EQ(problems.front().kind, Kind::kNoMatchWithFirst);

  // The library traces the score that it dropped the sample for; verifying the new sample against the first
  // gives it again, and the other way does not.
  const example::Run run(module_, kZelProcessVerify);
  const double forward = ScoreSample(module_, SampleOf(turned), SampleOf(first));
  const double backward = ScoreSample(module_, SampleOf(first), SampleOf(turned));
  ASSERT_GT(backward, scores_.consistency);
  EXPECT_NEAR(forward, problems.front().score, 1e-6);
}

// Heavy mottling makes templates that agree, but three of them take more than a record of plain templates
// holds: 4020 bytes, less 6 for the id and size of each block.
TEST_F(EnrolmentReasons, SayWhenTheSamplesMakeTooLargeARecord) {
  const palm::Palm hand(1, {.mottling = 15});
  const example::Capture first = ShotOf(hand, 0, 1);
  const example::Capture second = ShotOf(hand, 0, 2);
  const example::Capture third = ShotOf(hand, 0, 3);
  const size_t firstBytes = SampleOf(first).size();
  const size_t secondBytes = SampleOf(second).size();
  ASSERT_GT(firstBytes + secondBytes + SampleOf(third).size(), 4020U - 3 * 6);

  const std::vector<EnrolmentProblem> problems =
      Explain({{"first", &first}, {"second", &second}, {"third", &third}});
  ASSERT_EQ(problems.size(), 1U);
  EXPECT_EQ(problems.front().kind, Kind::kTooLarge);
  EXPECT_EQ(problems.front().shots, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(problems.front().knownBytes, firstBytes + secondBytes);
  EXPECT_EQ(Describe(problems.front(), scores_),
            "first, second and third agree, but their templates make too large a record (" +
                std::to_string(firstBytes + secondBytes) + " bytes without the last)");
}

// The same capture presented twice makes the same sample twice: two samples, which agree.
TEST_F(EnrolmentReasons, TellApartTwoShotsThatMakeTheSameSample) {
  const palm::Palm owner(1);
  const example::Capture first = ShotOf(owner, 0, 1);
  const example::Capture again = ShotOf(owner, 0, 1);
  const example::Capture stranger = ShotOf(palm::Palm(2), 0, 3);
  ASSERT_EQ(SampleOf(first), SampleOf(again));
  const std::vector<EnrolmentProblem> problems =
      Explain({{"first", &first}, {"again", &again}, {"stranger", &stranger}});

  ASSERT_EQ(problems.size(), 1U);
  EXPECT_EQ(problems.front().kind, Kind::kNoMatchWithFirst);
  EXPECT_EQ(problems.front().probe, "stranger");
  EXPECT_EQ(problems.front().enrolled, "first");
}

// Turned the other way from c and d, b agrees with a alone: it does not qualify, and stays in the record when
// the samples that qualify are let go. Its bytes are not those of the samples that made the record too large.
TEST_F(EnrolmentReasons, CountTheBytesOfTheSamplesThatAgreeAlone) {
  const palm::Palm hand(2, {.mottling = 15});
  const example::Capture a = ShotOf(hand, 0, 1);
  const example::Capture b = ShotOf(hand, 13, 2);
  const example::Capture c = ShotOf(hand, -13, 3);
  const example::Capture d = ShotOf(hand, -13, 4);
  const std::vector<EnrolmentProblem> problems = Explain({{"a", &a}, {"b", &b}, {"c", &c}, {"d", &d}});

  ASSERT_EQ(problems.size(), 1U);
  EXPECT_EQ(problems.front().kind, Kind::kTooLarge);
  EXPECT_EQ(problems.front().shots, (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(problems.front().knownBytes, SampleOf(a).size() + SampleOf(c).size());
}

/// Keeps the `MatchLog`s that a module delivers.
struct LogInbox {
  static uint32_t Receive(uint64_t context, int32_t kind, const void* data) {
    const auto& block = *static_cast<const LogBlock*>(data);
    if (kind == kZelCallbackLog && block.size == sizeof(MatchLog)) {
      reinterpret_cast<LogInbox*>(context)->logs.push_back(*static_cast<const MatchLog*>(block.log));
    }
    return 0;
  }
  std::vector<MatchLog> logs;
};

// A compact enrolment logs the ranking scores of the samples that it keeps: the mean of a sample's scores in
// the cross-match, plus the number of them that agree. Verifying each kept sample against the others gives
// them.
TEST(ScoreSample, GivesTheScoresOfTheCrossMatch) {
  const ModuleSettings settings = example::MakeExampleSettings();
  const double acceptance = AgreementScores::Of(settings).acceptance;
  LogInbox inbox;
  const example::Session module(example::Session::kPlainSensor, settings,
                                reinterpret_cast<uintptr_t>(&inbox));
  ASSERT_EQ(ZelMatch_SetCallBack(module, &LogInbox::Receive), kZelOk);
  SetUpForStillFrames(module);
  ASSERT_EQ(ZelMatch_SetFlags(module, kZelFlagEnrolMode, kZelEnrolModeCompact), kZelOk);

  const palm::Palm hand(3);
  std::vector<std::vector<uint8_t>> kept;
  {
    example::Enrolment enrolment(module);
    for (const double turn : {0.0, 8.0, -8.0}) enrolment.Present(ShotOf(hand, turn, 4));
    ASSERT_TRUE(enrolment.Finished());
    for (const example::ByteSpan block : enrolment.Samples().Blocks())
      kept.emplace_back(block.begin(), block.end());
    ASSERT_EQ(ZelMatch_ProcessSub(module, kZelCommandDeliverLogs, nullptr, nullptr, nullptr), kZelOk);
  }
  ASSERT_EQ(kept.size(), 3U);
  ASSERT_FALSE(inbox.logs.empty());
  const EnrolmentLog log = inbox.logs.front().enrolment;

  const example::Run run(module, kZelProcessVerify);
  for (size_t i = 0; i < kept.size(); ++i) {
    double sum = 0;
    int agreeing = 0;
    for (size_t j = 0; j < kept.size(); ++j) {
      if (j == i) continue;
      const double score = ScoreSample(module, kept[j], kept[i]);
      sum += score;
      agreeing += score >= acceptance ? 1 : 0;
    }
    EXPECT_NEAR(log.rankingScores[i], sum / 2 + agreeing, 1e-5) << "sample " << i;
  }
}

// Turned 13° either way from the first shot, the second and third each match it, but lie 26° apart.
TEST_F(EnrolmentReasons, NameThePairThatDisagrees) {
  const palm::Palm hand(2);
  const example::Capture straight = ShotOf(hand, 0, 1);
  const example::Capture right = ShotOf(hand, 13, 2);
  const example::Capture left = ShotOf(hand, -13, 3);
  const std::vector<EnrolmentProblem> problems =
      Explain({{"straight", &straight}, {"right", &right}, {"left", &left}});

  ASSERT_FALSE(problems.empty());
  for (const EnrolmentProblem& problem : problems) {
    EXPECT_EQ(problem.kind, Kind::kDisagree);
    EXPECT_LT(problem.score, scores_.acceptance);
    EXPECT_EQ((std::set<std::string>{problem.probe, problem.enrolled}),
              (std::set<std::string>{"left", "right"}));
    EXPECT_NE(Describe(problem, scores_).find(", below -0.2083,"), std::string::npos);
  }
}

}  // namespace
}  // namespace demo
