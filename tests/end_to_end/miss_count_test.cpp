// The miss count starts at 6, and every hit of an identification clears it, whichever way it searched.
#include <algorithm>
#include <cstring>
#include <vector>

#include "end_to_end/comparisons.h"
#include "host/session.h"

namespace kel::test {
namespace {

using enum SearchMode;

constexpr uint32_t kNoMatchYet = 6;

struct Found {
  std::vector<uint32_t> positions;
  uint32_t missCount = kRubbish;
};

Found Identify(SearchMode mode, const std::vector<Templates>& candidates, const ModuleSettings& settings) {
  const Host host(kBeamSensor, settings);
  EXPECT_EQ(host.GetParameter<uint32_t>(kZelParamMissCount), kNoMatchYet);
  const IdentifyAnswer answer =
      CallIdentify(host, TemplateOf(0, 0), candidates, {.useIndex = mode == kIndex || mode == kPool});
  return {answer.positions, host.GetParameter<uint32_t>(kZelParamMissCount)};
}

TEST(MissCount, EveryHitClearsItAndAMissLeavesIt) {
  const Templates secondIsRight{TemplateOf(1, 1), TemplateOf(0, 1)};
  const std::vector<Templates> two{EnrolmentOf(1), EnrolmentOf(0)};
  const std::vector<Templates> three{EnrolmentOf(1), EnrolmentOf(2), EnrolmentOf(0)};
  const std::vector<Templates> strangers{EnrolmentOf(1), EnrolmentOf(2), EnrolmentOf(3)};
  const std::vector<uint32_t> none;
  const std::vector<uint32_t> second{1};
  const std::vector<uint32_t> third{2};
  const struct {
    SearchMode mode;
    std::vector<Templates> candidates;
    std::vector<uint32_t> positions;
    uint32_t missCount;
  } cases[] = {
      {kPlain, two, second, 0},                              // the first template of one of two
      {kPlain, {EnrolmentOf(1), secondIsRight}, second, 0},  // a further template of one of two
      {kPlain, three, third, 0},                             // past the gate of three
      {kSequential, three, third, 0},
      {kIndex, three, third, 0},
      {kPool, three, third, 0},
      {kPlain, {EnrolmentOf(1), EnrolmentOf(2)}, none, kNoMatchYet},
      {kPlain, strangers, none, kNoMatchYet},
      {kSequential, strangers, none, kNoMatchYet},
      {kIndex, strangers, none, kNoMatchYet},
      {kPool, strangers, none, kNoMatchYet},
  };
  for (const auto& c : cases) {
    const Found found = Identify(c.mode, c.candidates, SettingsFor(c.mode));
    EXPECT_EQ(found.positions, c.positions) << &c - cases;
    EXPECT_EQ(found.missCount, c.missCount) << &c - cases;
  }
}

// Among three or more, a candidate's further templates are tried only when its first one passes the gate,
// which another palm's template passes once the gate lies below the floor of the scores.
TEST(MissCount, AHitOnAFurtherTemplateAmongManyClearsIt) {
  ModuleSettings settings = SettingsFor(kPlain);
  constexpr size_t kGateLevel = kZelFarLevelCount - 1;
  for (auto& row : settings.curves.thresholds) {
    for (auto& column : row) {
      for (auto& slots : column) slots[kZelCurveSlotPlainMode + kZelCurveSlotIdentify][kGateLevel] = -0.31;
    }
  }
  const Templates secondIsRight{TemplateOf(1, 1), TemplateOf(0, 1)};
  const Found found = Identify(kPlain, {EnrolmentOf(1), EnrolmentOf(2), secondIsRight}, settings);
  EXPECT_EQ(found.positions, std::vector<uint32_t>{2});
  EXPECT_EQ(found.missCount, 0U);
}

// A candidate for which the host gave no outcome record is refused, and so it is no hit, even when workers
// have matched it by then. Workers match every row before the refusal, and the hit of a candidate that has
// its record clears the count; in line, and in the host's order, the refusal comes first.
TEST(MissCount, ACandidateWithoutAnOutcomeRecordIsNoHit) {
  const std::vector<Templates> rightIsLast{EnrolmentOf(1), EnrolmentOf(2), EnrolmentOf(0)};
  const struct {
    std::vector<uint32_t> withoutOutcome;
    uint32_t missCountInLine;
    uint32_t missCountOnWorkers;
  } cases[] = {{{2}, kNoMatchYet, kNoMatchYet},  // the hit
               {{0}, kNoMatchYet, 0}};           // a miss before it
  for (const SearchMode mode : {kPlain, kSequential, kIndex, kPool}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << ", case " << &c - cases);
      const Host host(kBeamSensor, SettingsFor(mode));
      const IdentifyAnswer answer =
          CallIdentify(host, TemplateOf(0, 0), rightIsLast,
                       {.useIndex = mode == kIndex || mode == kPool, .withoutOutcome = c.withoutOutcome});
      EXPECT_EQ(answer.code, kZelErrorArgument);
      EXPECT_TRUE(answer.Empty());
      EXPECT_EQ(host.GetParameter<uint32_t>(kZelParamMissCount),
                mode == kPool ? c.missCountOnWorkers : c.missCountInLine);
    }
  }
}

// What the trace tells of a candidate's row since it was last asked, in line or on a worker: each row traces
// a point whose data holds the candidate's position at byte 4, and whether it matched at byte 14.
struct RowTrace {
  bool matched = false;
  bool hit = false;
};

RowTrace TakeRowTrace(const Host& host, uint16_t position) {
  constexpr uint16_t kRowEndPoint = 13;
  RowTrace trace;
  for (LLCTraceInfo info; LLCTrace_TakePoint(host.Context(), &info) != 0;) {
    uint16_t row = 0;
    std::memcpy(&row, info.data + 4, sizeof row);
    if (info.point != kRowEndPoint || info.size < 15 || row != position) continue;
    trace.matched = true;
    trace.hit = trace.hit || info.data[14] == 1;
  }
  return trace;
}

// Index mode in line, with its allocations refused one at a time, up to the eighth refusal that fails the
// search after the row of the hit has matched: from that row on, the count is cleared whatever then fails.
TEST(MissCount, AHitClearsItAlsoWhenMemoryRunsOutAfterwards) {
  constexpr uint32_t kCandidates = 3;
  const Host host(kBeamSensor, SettingsFor(kIndex));
  const example::Run run(host, kZelProcessIdentify);
  const example::Record probe = RecordOf(host, {TemplateOf(0, 0)});
  const InputBIR probeInput = probe.Input();
  std::vector<example::Record> owners;
  std::vector<BIR*> records;
  for (const Templates& palm : GalleryOf(kCandidates)) {
    records.push_back(owners.emplace_back(RecordOf(host, palm)).Get());
  }
  const CandidateSet set{kCandidates, records.data()};
  const InputCandidates candidates{0, &set};

  LLCTrace_SetRecording(1);
  int refusalsAfterTheHit = 0;
  for (int64_t request = 1; refusalsAfterTheHit < 8; ++request) {
    SCOPED_TRACE(testing::Message() << "request " << request);
    host.SetParameter(kZelParamMissCount, kNoMatchYet);
    TakeRowTrace(host, 0);  // Drops the points of the searches before.
    MatchOutcome outcomes[kCandidates] = {};
    MatchOutcome* const outcomesAt[] = {&outcomes[0], &outcomes[1], &outcomes[2]};
    const uint32_t level = 2;
    uint32_t count = 0;
    uint32_t best = 0;
    CandidateResult** list = nullptr;
    const RefusedAllocation refusal(request);
    const uint32_t code = ZelMatch_IdentifyMatch(host, &level, nullptr, nullptr, &probeInput, &candidates, 0,
                                                 1, 0, &count, &list, &best, outcomesAt, 0, nullptr, nullptr);
    ASSERT_TRUE(refusal.Happened()) << "code " << code;
    ZelMatch_ProcessSub(host, kZelCommandReleaseResults, list, reinterpret_cast<void*>(uintptr_t{count}),
                        nullptr);
    const bool hit = TakeRowTrace(host, 0).hit;
    refusalsAfterTheHit += hit && code != kZelOk ? 1 : 0;
    EXPECT_EQ(host.GetParameter<uint32_t>(kZelParamMissCount), hit ? 0 : kNoMatchYet) << "code " << code;
  }
  LLCTrace_SetRecording(0);
}

// However index mode ends after the first candidate's hit, the hit has cleared the count, whether the
// caller's thread or a worker found it. Only the abort request keeps the hit in the result. The host stops
// the search from its abort callback once the hit is found; a single worker leaves it the most time for that.
TEST(MissCount, AHitClearsItHoweverTheSearchEndsAfterwards) {
  std::vector<Templates> candidates(40, EnrolmentOf(1));  // Up to 40 are matched in their own order.
  candidates[0] = EnrolmentOf(0);
  enum class Stop { kRequest, kQuietly, kAnswer, kTimeLimit };
  const struct {
    Stop stop;
    uint32_t code;
    std::vector<uint32_t> positions;
    uint8_t abortMark;  // 1: candidates were left unmatched.
  } cases[] = {{Stop::kRequest, kZelOk, {0}, 1},
               {Stop::kQuietly, kZelOk, {}, 0},
               {Stop::kAnswer, 77, {}, 0},
               {Stop::kTimeLimit, kZelErrorTimeLimit, {}, 0}};
  LLCTrace_SetRecording(1);
  for (const SearchMode mode : {kIndex, kPool}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << ", case " << &c - cases);
      ModuleSettings settings = SettingsFor(mode);
      settings.workers.workerCount = std::min(settings.workers.workerCount, 1U);
      Host host(kBeamSensor, settings);
      const example::Run run(host, kZelProcessIdentify);
      TakeRowTrace(host, 0);  // Drops the points of an earlier module at the same address.
      bool stopped = false;
      uint32_t countWhenStopped = kRubbish;
      const AbortScript script(host, [&](int /*poll*/) -> uint32_t {
        if (stopped || !TakeRowTrace(host, 0).matched) return kZelAbortContinue;
        stopped = true;
        countWhenStopped = host.GetParameter<uint32_t>(kZelParamMissCount);
        switch (c.stop) {
          case Stop::kRequest:
            ZelMatch_ProcessSub(host, kZelCommandRequestAbort, nullptr, nullptr, nullptr);
            return kZelAbortContinue;
          case Stop::kQuietly:
            return kZelAbortQuietly;
          case Stop::kAnswer:
            return 77;
          case Stop::kTimeLimit:
            LLC_MilliSleep(1050);
            return kZelAbortContinue;
        }
        return kZelAbortContinue;
      });
      const IdentifyAnswer answer =
          CallIdentify(host, TemplateOf(0, 0), candidates, {.useIndex = true, .timeLimit = 1});
      EXPECT_TRUE(stopped);
      EXPECT_EQ(countWhenStopped, mode == kPool ? kNoMatchYet : 0);  // Workers' hits count once they stop.
      EXPECT_EQ(answer.code, c.code);
      EXPECT_EQ(answer.positions, c.positions);
      EXPECT_EQ(host.GetParameter<uint32_t>(kZelParamMissCount), 0U);
      TakeComparisonLog(host);
      EXPECT_EQ(host.processLogs.back().abortMark, c.abortMark);
    }
  }
  LLCTrace_SetRecording(0);
}

}  // namespace
}  // namespace kel::test
