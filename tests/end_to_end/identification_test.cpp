/*
 * Runs identification calls on small galleries and checks the codes, positions, scores, outcomes
 * and logs that come back. The first group repeats its tests for four search modes; the later ones
 * build their own Host for the two scans that go in candidate order, and for missing or bad
 * arguments. The searches go through CallIdentify, apart from one direct call with empty
 * arguments. A host keeps state between calls, so several tests search twice on one host to see
 * what the first search left behind.
 */
#include <algorithm>
#include <string>
#include <thread>

#include "end_to_end/comparisons.h"
#include "host/session.h"

namespace kel::test {
namespace {

using Numbers = std::vector<uint32_t>;
using enum SearchMode;

constexpr int kStranger = 5;

// A mode is chosen in two places: SettingsFor configures the module, and useIndex goes with the
// single call. The two scans leave it false.
IdentifyOptions OptionsFor(SearchMode mode) { return {.useIndex = mode == kIndex || mode == kPool}; }

// ---- What holds however the search is done ----

class EverySearch : public testing::TestWithParam<SearchMode> {
 protected:
  // Palms 0 to 3 are expected at the position of the same number in the default gallery;
  // kStranger, 5, has no entry there.
  IdentifyAnswer Identify(int palm, const std::vector<Templates>& candidates = GalleryOf(4)) {
    return CallIdentify(host, TemplateOf(palm, 0), candidates, OptionsFor(GetParam()));
  }

  // Must stay declared before run, which is constructed from it and has to be destroyed first.
  Host host{kBeamSensor, SettingsFor(GetParam())};
  example::Run run{host, kZelProcessIdentify};
};

INSTANTIATE_TEST_SUITE_P(InLine, EverySearch, testing::Values(kPlain, kSequential, kIndex));
INSTANTIATE_TEST_SUITE_P(OnThePool, EverySearch, testing::Values(kPool));

TEST_P(EverySearch, NamesTheRightPalmAndNobodyForAStranger) {
  for (const uint32_t palm : {0, 3}) {
    const IdentifyAnswer answer = Identify(static_cast<int>(palm));
    EXPECT_EQ(answer.code, kZelOk);
    // Positions count from zero and hit numbers from one: palm 3 gives position 3 and hit number
    // 4. The assertion stops the test before scores[0] is read from an answer without a hit.
    ASSERT_EQ(answer.positions, Numbers{palm});
    EXPECT_EQ(answer.hitNumbers, Numbers{palm + 1});
    const ComparisonLog log = TakeComparisonLog(host);
    EXPECT_EQ(log.bestCandidate, palm + 1);
    EXPECT_EQ(log.hits[0].candidate, palm + 1);
    EXPECT_NEAR(log.hits[0].score, answer.scores[0], 1e-6);
    EXPECT_EQ(log.enrolledEntryCount, 4);
  }
  const IdentifyAnswer stranger = Identify(kStranger);
  EXPECT_EQ(stranger.code, kZelOk);
  EXPECT_TRUE(stranger.Empty());
  // Candidates in the log are numbered from one, so 0 means that there was no hit.
  EXPECT_EQ(TakeComparisonLog(host).hits[0].candidate, 0);
  EXPECT_TRUE(Identify(0, {}).Empty());
}

TEST_P(EverySearch, TheAbortRequestHoldsUntilItIsCleared) {
  ZelMatch_ProcessSub(host, kZelCommandRequestAbort, nullptr, nullptr, nullptr);
  // The second round shows that an aborted search does not use the request up. The code is kZelOk
  // both times, so only the empty answer and the abort mark tell of the abort.
  for (int search = 0; search < 2; ++search) {
    const IdentifyAnswer answer = Identify(0);
    EXPECT_EQ(answer.code, kZelOk);
    EXPECT_TRUE(answer.Empty());
    TakeComparisonLog(host);
    EXPECT_EQ(host.processLogs.back().abortMark, 1);
  }
  ZelMatch_ProcessSub(host, kZelCommandClearAbort, nullptr, nullptr, nullptr);
  EXPECT_EQ(Identify(0).positions, Numbers{0});
}

TEST_P(EverySearch, AnAbortLeavesNothingForTheHostOrTheNextSearch) {
  std::vector<Templates> candidates(39, EnrolmentOf(1));
  candidates.push_back(EnrolmentOf(0));
  for (const uint32_t reply : {uint32_t{kZelAbortQuietly}, 77U}) {
    {
      // The pool's caller polls only while the workers are busy, so on a fast day the final poll comes
      // second.
      const AbortScript script(host, [&](int poll) { return poll >= 2 ? reply : 0; });
      // The ordered scans stop at their first hit, so they look for palm 0, which stands at
      // position 39 behind 39 misses and leaves time for a second poll. Palm 1 would end them at
      // position 0.
      const IdentifyAnswer answer = Identify(GetParam() == kPool || GetParam() == kIndex ? 1 : 0, candidates);
      EXPECT_TRUE(answer.Empty());
      if (GetParam() != kPool || answer.code != kZelOk) {
        // A reply of 77 comes back as the code of the call, while kZelAbortQuietly leaves it at 0.
        // In pool mode kZelOk passes with either reply.
        EXPECT_EQ(answer.code, reply == 77 ? 77U : 0U);
      }
    }
    // The script has gone out of scope, so this search on the same host must succeed as if nothing
    // had been aborted.
    EXPECT_EQ(Identify(2).positions, Numbers{2});
  }
}

TEST_P(EverySearch, RefusedMemoryNeverLeavesAResultBesideACode) {
  const Template& probe = TemplateOf(1, 0);
  const std::vector<Templates> gallery = GalleryOf(3);
  // The records of the call itself come first; their refusal is the host's own failure.
  const MemoryWatch watch;
  // This undisturbed search only counts the memory requests, which gives the loop its upper bound.
  Identify(1, gallery);
  const int64_t requests = watch.Requests();
  // Refusals lie close together at both ends and further apart in the middle. With 100 requests
  // the step is 1 at request 1, 13 at request 50 and 1 again at request 98. The step never jumps
  // over the last request.
  for (int64_t request = 1; request <= requests; request += 1 + std::min(request, requests - request) / 4) {
    const RefusedAllocation refusal(request);
    try {
      const IdentifyAnswer answer = CallIdentify(host, probe, gallery, OptionsFor(GetParam()));
      // An empty answer may have any code, but a filled one must be right and have kZelOk. A
      // search that manages without the refused memory therefore passes.
      EXPECT_TRUE(answer.Empty() || (answer.code == kZelOk && answer.positions == Numbers{1})) << request;
    } catch (const example::Error&) {
    }
  }
}

// The four run side by side, because each has to outlast its second.
TEST(IdentificationThreads, EverySearchKeepsTheTimeLimit) {
  const Template& probe = TemplateOf(0, 0);
  const std::vector<Templates> gallery = GalleryOf(3);
  const Template& stranger = TemplateOf(kStranger, 0);
  // Declared after the probe, the gallery and the stranger, because the threads use these by
  // reference and a jthread joins when it is destroyed.
  std::vector<std::jthread> threads;
  for (const SearchMode mode : {kPlain, kSequential, kIndex, kPool}) {
    threads.emplace_back([&, mode] {
      const example::Session session(kBeamSensor, SettingsFor(mode));
      IdentifyOptions options = OptionsFor(mode);
      {
        // The first poll sleeps 1050 ms, just over the limit of one second, and returns 0. The
        // search thus ends by its time limit and not by an abort.
        const AbortScript slowHost(session,
                                   [](int poll) { return LLC_MilliSleep(poll == 1 ? 1050 : 0), 0U; });
        options.timeLimit = 1;
        const IdentifyAnswer late = CallIdentify(session, probe, gallery, options);
        EXPECT_EQ(late.code, kZelErrorTimeLimit) << static_cast<int>(mode);
        EXPECT_TRUE(late.Empty());
      }
      // The largest limit must work as well, and the late search must leave nothing behind in the
      // session.
      options.timeLimit = INT32_MAX;
      const IdentifyAnswer next = CallIdentify(session, stranger, gallery, options);
      EXPECT_EQ(next.code, kZelOk);
      EXPECT_TRUE(next.Empty());
    });
  }
}

// ---- The plain and the sequential scan ----

// Thresholds under which a stranger passes the gate, but only the right palm matches.
ModuleSettings WithAnOpenGate(SearchMode mode) {
  ModuleSettings settings = SettingsFor(mode);
  auto thresholds = example::kThresholds;
  thresholds[4] = -1;
  example::SetThresholds(settings, thresholds);
  return settings;
}

TEST(OrderedScans, FurtherTemplatesCountOnlyBehindTheGate) {
  const Template& probe = TemplateOf(0, 0);
  const Templates secondIsRight{TemplateOf(1, 1), TemplateOf(0, 1)};
  const std::vector<Templates> candidates{EnrolmentOf(2), {}, secondIsRight, EnrolmentOf(0)};
  for (const SearchMode mode : {kPlain, kSequential}) {
    // With the usual gate the first template at position 2, of palm 1, fails, so the right one
    // behind it does not count and the hit is at 3. The open gate lets it count, and the hit moves
    // to 2.
    EXPECT_EQ(CallIdentify(Host(kBeamSensor, SettingsFor(mode)), probe, candidates).positions, Numbers{3});
    EXPECT_EQ(CallIdentify(Host(kBeamSensor, WithAnOpenGate(mode)), probe, candidates).positions, Numbers{2});
    // Two candidates have no gate.
    EXPECT_EQ(
        CallIdentify(Host(kBeamSensor, SettingsFor(mode)), probe, {secondIsRight, EnrolmentOf(0)}).positions,
        Numbers{0});
  }

  const Host host(kBeamSensor, WithAnOpenGate(kPlain));
  ZelMatch_SetFlags(host, kZelFlagStopAfterGate, 1);
  // Position 0 passes the open gate without matching, and the scan ends there. Its outcome is
  // valid, and position 2, which would have been the hit, is not reached.
  const IdentifyAnswer stopped = CallIdentify(host, probe, candidates);
  EXPECT_TRUE(stopped.Empty());
  EXPECT_EQ(stopped.outcomes[0].valid, 1U);
  EXPECT_EQ(stopped.outcomes[2].valid, 0U);
}

TEST(OrderedScans, EveryTemplateMustBeOfTheProbesKind) {
  const Templates mixed{TemplateOf(1, 1), TemplateOf(0, 1, Stages::kOne)};
  for (const SearchMode mode : {kPlain, kSequential}) {
    const Host host(kBeamSensor, WithAnOpenGate(mode));
    // The two absent candidates bring the count to three, because two have no gate. The open gate
    // is needed so that the scan gets as far as the second template, which is of the other kind.
    const IdentifyAnswer answer = CallIdentify(host, TemplateOf(0, 0), {{}, {}, mixed});
    EXPECT_EQ(answer.code, kZelErrorTemplateKind);
    EXPECT_TRUE(answer.Empty());
    const LLCErrorInfo detail = host.TakeErrorDetails().at(0);
    EXPECT_EQ(Numbers(detail.values, detail.values + 3), (Numbers{0xB002, 0x40, 3}));
  }
}

TEST(OrderedScans, EveryTemplateHasTheThresholdOfItsOwnFormat) {
  Template oldFormat = TemplateOf(0, 1);
  oldFormat[1] = 'B';
  for (const SearchMode mode : {kPlain, kSequential}) {
    ModuleSettings settings = WithAnOpenGate(mode);
    // Under the open gate alone a right palm in second place is a hit. Only this entry is raised,
    // so an empty answer shows that the second template was held to the row of its own format.
    settings.curves.thresholds[kZelCurveRowHB][4][1][5][2] = 0.5;
    const Host host(kBeamSensor, settings);
    const IdentifyAnswer answer =
        CallIdentify(host, TemplateOf(0, 0), {{}, {}, {TemplateOf(1, 1), oldFormat}});
    EXPECT_EQ(answer.code, kZelOk);
    EXPECT_TRUE(answer.Empty());
  }
}

TEST(PlainScan, TheSecondProbeServesOneStageTemplatesWithTheirThreshold) {
  ModuleSettings settings = SettingsFor(kPlain);
  settings.curves.thresholds[kZelCurveRowNew][1][1][5][2] = -0.2;
  const Host host(kBeamSensor, settings);
  const Template& second = TemplateOf(0, 0, Stages::kOne);
  const Templates oneStage{TemplateOf(0, 1, Stages::kOne)};
  const IdentifyAnswer answer =
      CallIdentify(host, TemplateOf(0, 0), {EnrolmentOf(1), oneStage}, {.secondProbe = second});
  ASSERT_EQ(answer.positions, Numbers{1});
  // Equality with a verification by the second probe proves which of the two probes was compared.
  EXPECT_EQ(answer.scores[0], CallVerify(host, second, oneStage).Score());
  EXPECT_EQ(answer.outcomes[0].threshold, example::kThresholds[2]);
  EXPECT_EQ(answer.outcomes[1].threshold, -0.2);

  // The roles cannot be swapped: a one-stage main probe with the other kind as second probe is
  // refused.
  EXPECT_EQ(CallIdentify(host, second, {oneStage}, {.secondProbe = TemplateOf(0, 0)}).code,
            kZelErrorTemplateKind);
}

TEST(PlainScan, ACompactTemplateIsNoHitWithoutItsCardVector) {
  Host host(kBeamSensor);
  ZelMatch_SetFlags(host, kZelFlagEnrolMode, kZelEnrolModeCompact);
  const IdentifyAnswer answer =
      CallIdentify(host, TemplateOf(0, 0), {{TemplateOf(0, 1)}, {TemplateOf(1, 1)}});
  EXPECT_EQ(answer.code, kZelOk);
  EXPECT_TRUE(answer.Empty());
  ASSERT_EQ(host.progress.size(), 2U);
  EXPECT_EQ(host.progress[0].score, answer.outcomes[0].similarity);
  EXPECT_EQ(host.progress[1].position, 1U);
  EXPECT_FLOAT_EQ(host.progress[1].progress, 1.0F / 3);

  // Two blocks are ordinary templates, and there is no third whatever the module's count says.
  EXPECT_EQ(CallIdentify(host, TemplateOf(0, 0), {EnrolmentOf(1)}).code, kZelOk);
}

TEST(PlainScan, TheFinalPollDiscardsAHit) {
  Host host(kBeamSensor);
  ZelMatch_SetFlags(host, kZelFlagTrace, 1);
  const AbortScript script(host, 3, 77);
  const IdentifyAnswer answer = CallIdentify(host, TemplateOf(0, 0), GalleryOf(1));
  EXPECT_EQ(answer.code, kZelOk);
  EXPECT_TRUE(answer.Empty());
  // The candidate had matched, so it was the poll at the end that emptied the answer.
  EXPECT_GT(answer.outcomes[0].similarity, answer.outcomes[0].threshold);
  EXPECT_EQ(std::ranges::count(host.traces, "00001 - 1 .... "), 1);
  EXPECT_NE(host.traces.back().find(" / 1 / 1) "), std::string::npos) << host.traces.back();
}

TEST(SequentialScan, LeavesTheEngineAtFullSpeed) {
  const Host host(kBeamSensor, SettingsFor(kSequential));
  const uint32_t before = CallVerify(host, TemplateOf(0, 0), {TemplateOf(0, 1)}).farWord;
  // A stranger takes the scan through the whole gallery, where a hit would end it early.
  ASSERT_TRUE(CallIdentify(host, TemplateOf(kStranger, 0), GalleryOf(3)).Empty());
  EXPECT_EQ(CallVerify(host, TemplateOf(0, 0), {TemplateOf(0, 1)}).farWord, before);
}

// A scan stops at its first hit and passes over an absent candidate, as it does one whose record holds no
// template; index mode scores every candidate here. Only plain writes the outcomes, but the sequential scan
// refuses where plain does.
TEST(Identification, ANullOutcomeIsRefusedWhereTheSearchScoresItsCandidate) {
  const std::vector<Templates> gallery = GalleryOf(4);
  const std::vector<Templates> withAbsent{EnrolmentOf(1), {}, EnrolmentOf(0), EnrolmentOf(2)};
  const struct {
    int palm;
    std::vector<Templates> candidates;
    std::vector<uint32_t> withoutOutcome;
    uint32_t code;
    Numbers positions;
    std::vector<uint32_t> emptyRecords{};
  } kCases[] = {
      {0, gallery, {1, 2, 3}, kZelOk, {0}},              // after the hit
      {0, gallery, {0}, kZelErrorArgument, {}},          // the hit
      {2, gallery, {0}, kZelErrorArgument, {}},          // a miss before the hit
      {kStranger, gallery, {3}, kZelErrorArgument, {}},  // the last of those that miss
      {0, withAbsent, {1}, kZelOk, {2}},                 // an absent candidate
      {0, withAbsent, {1}, kZelOk, {2}, {1}},            // a record without a template
  };
  for (const SearchMode mode : {kPlain, kSequential}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << ", case " << &c - kCases);
      const Host host(kBeamSensor, SettingsFor(mode));
      const example::Run run(host, kZelProcessIdentify);
      const IdentifyAnswer answer =
          CallIdentify(host, TemplateOf(c.palm, 0), c.candidates,
                       {.withoutOutcome = c.withoutOutcome, .emptyRecords = c.emptyRecords});
      EXPECT_EQ(answer.code, c.code);
      EXPECT_EQ(answer.positions, c.positions);
      // Without a hit the list holds a single 0, also when the call is refused. Position 2 gives
      // hit number 3.
      EXPECT_EQ(answer.hitNumbers, c.positions.empty() ? Numbers{0} : Numbers{c.positions[0] + 1});
    }
  }

  const Host host(kBeamSensor, SettingsFor(kIndex));
  const example::Run run(host, kZelProcessIdentify);
  // The hit is at position 0, and the scans accept a null outcome behind it, but the index scores
  // position 3 too and refuses.
  const IdentifyAnswer answer =
      CallIdentify(host, TemplateOf(0, 0), gallery, {.useIndex = true, .withoutOutcome = {3}});
  EXPECT_EQ(answer.code, kZelErrorArgument);
  EXPECT_TRUE(answer.Empty());
}

TEST(Identification, BadArgumentsClearTheOutputs) {
  const Host host(kBeamSensor);
  const IdentifyAnswer answer = CallIdentify(host, TemplateOf(0, 0), GalleryOf(1), {.level = 5});
  EXPECT_EQ(answer.code, kZelErrorArgument);
  EXPECT_TRUE(answer.Empty());
  // Both calls have the same empty arguments, so the null module shows that its own error takes
  // precedence.
  for (const ZelModule module : {ZelModule{host}, ZelModule{}}) {
    EXPECT_EQ(ZelMatch_IdentifyMatch(module, {}, {}, {}, {}, {}, 0, 0, 0, {}, {}, {}, {}, 0, {}, {}),
              module != nullptr ? kZelErrorArgument : kZelErrorNoModule);
  }
}

}  // namespace
}  // namespace kel::test
