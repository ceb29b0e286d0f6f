// Which failures leave a detail in the companion library's error store, and which leave the code alone; and
// how the searches treat candidates that are absent or cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "end_to_end/comparisons.h"
#include "host/records.h"
#include "host/session.h"
#include "zel_companion.h"

namespace kel::test {
namespace {

using enum SearchMode;
using example::Record;

/// What a detail says, as far as these tests look.
struct Detail {
  uint32_t level;
  uint32_t code;
  uint32_t category;
  uint32_t word;       ///< The first value: a detail word.
  uint32_t candidate;  ///< The second value: the candidate number, where there is one.
};

/// The one detail that the store received, or none. More than one fails the test.
std::optional<Detail> OnlyDetail(const Host& host) {
  const std::vector<LLCErrorInfo> details = host.TakeErrorDetails();
  EXPECT_LE(details.size(), 1U);
  if (details.empty()) return std::nullopt;
  const LLCErrorInfo& info = details.front();
  return Detail{info.level, info.code, info.category, info.values[0], info.values[1]};
}

/// The data of a record with these templates, without its last ten bytes: its last block runs past its end.
std::vector<uint8_t> CutData(ZelModule module, const Templates& templates) {
  const Record whole = RecordOf(module, templates);
  return {whole.Data().begin(), whole.Data().end() - 10};
}

/// Four candidates, of which the probe's palm is the last; the one at position 2 is replaced as given.
struct Gallery {
  Gallery(ZelModule module, const std::function<BIR*(std::vector<Record>&)>& third) {
    for (int palm = 0; palm < 4; ++palm)
      records.push_back(owners.emplace_back(RecordOf(module, EnrolmentOf(palm))).Get());
    records[2] = third(owners);
  }
  std::vector<Record> owners;
  std::vector<BIR*> records;
};

struct Searched {
  uint32_t code;
  std::vector<uint32_t> positions;
};

Searched Search(ZelModule host, const std::vector<BIR*>& records, bool useIndex, int32_t timeLimit = 0) {
  const Record probe = RecordOf(host, {TemplateOf(3, 0)});
  const InputBIR probeInput = probe.Input();
  const CandidateSet set{static_cast<uint32_t>(records.size()), records.data()};
  const InputCandidates candidates{0, &set};
  std::vector<MatchOutcome> outcomes(records.size());
  std::vector<MatchOutcome*> outcomePointers;
  for (MatchOutcome& outcome : outcomes) outcomePointers.push_back(&outcome);
  const uint32_t level = 2;
  uint32_t count = kRubbish;
  CandidateResult** list = nullptr;
  std::vector<uint32_t> hitNumbers(records.size() + 1);
  Searched searched{
      ZelMatch_IdentifyMatch(host, &level, nullptr, nullptr, &probeInput, &candidates, 0, useIndex, 0, &count,
                             &list, hitNumbers.data(), outcomePointers.data(), timeLimit, nullptr, nullptr),
      {}};
  for (const CandidateResult* hit : std::span(list, count)) searched.positions.push_back(*hit->candidateInfo);
  ZelMatch_ProcessSub(host, kZelCommandReleaseResults, list, reinterpret_cast<void*>(uintptr_t{count}),
                      nullptr);
  return searched;
}

TEST(FailureDetails, ACutCandidateLeavesADetailOnlyInIndexModeAndItNamesNobody) {
  for (const SearchMode mode : {kPlain, kSequential, kIndex}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const Host host(kBeamSensor, SettingsFor(mode));
    const std::vector<uint8_t> cut = CutData(host, EnrolmentOf(2));
    const Gallery gallery(host, [&](std::vector<Record>& owners) {
      return owners.emplace_back(Record::FromData(host, cut)).Get();
    });
    EXPECT_EQ(Search(host, gallery.records, mode == kIndex).code, kZelErrorArgument);
    const std::optional<Detail> detail = OnlyDetail(host);
    if (mode != kIndex) {
      EXPECT_FALSE(detail);
      continue;
    }
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->code, kZelErrorInternal);
    EXPECT_EQ(detail->word, 0x314E0021U);
    EXPECT_EQ(detail->candidate, 0U);
  }
}

// An absent candidate is a null entry or a record without data.
TEST(FailureDetails, IndexModeRefusesAnAbsentCandidateByNumberUnlessItMaySkipIt) {
  BIR withoutData{};
  for (BIR* absent : {static_cast<BIR*>(nullptr), &withoutData}) {
    for (const SearchMode mode : {kPlain, kSequential, kIndex}) {
      SCOPED_TRACE(static_cast<int>(mode));
      const Host host(kBeamSensor, SettingsFor(mode));
      const Gallery gallery(host, [&](std::vector<Record>&) { return absent; });
      const Searched refused = Search(host, gallery.records, mode == kIndex);
      if (mode != kIndex) {
        EXPECT_EQ(refused.code, kZelOk);
        EXPECT_EQ(refused.positions, std::vector<uint32_t>{3});
        EXPECT_FALSE(OnlyDetail(host));
        continue;
      }
      EXPECT_EQ(refused.code, kZelErrorArgument);
      EXPECT_TRUE(refused.positions.empty());
      const std::optional<Detail> detail = OnlyDetail(host);
      ASSERT_TRUE(detail);
      EXPECT_EQ(detail->code, kZelErrorTemplateKind);
      EXPECT_EQ(detail->candidate, 3U);

      ZelMatch_SetFlags(host, kZelFlagSkipUnusableCandidates, 1);
      const Searched skipped = Search(host, gallery.records, true);
      EXPECT_EQ(skipped.code, kZelOk);
      EXPECT_EQ(skipped.positions, std::vector<uint32_t>{3});
    }
  }
}

uint32_t Verify(const Host& host, const Record& probe, const Record& enrolled) {
  const InputBIR probeInput = probe.Input();
  const InputBIR enrolledInput = enrolled.Input();
  MatchOutcome outcome{};
  MatchOutcome* const outcomePointer = &outcome;
  const uint32_t level = 2;
  return ZelMatch_VerifyMatch(host, &level, nullptr, nullptr, &probeInput, &enrolledInput, nullptr, nullptr,
                              nullptr, nullptr, nullptr, &outcomePointer);
}

TEST(FailureDetails, ACodeAloneOrWithItsDetail) {
  const struct {
    const char* what;
    std::function<uint32_t(const Host&)> call;
    uint32_t code;
    std::optional<uint32_t> detailCode;  ///< None: no detail at all.
    uint32_t category;
    uint32_t level;  ///< 1 for a failure inside the library, named by its point.
  } cases[] = {
      {"a block that runs past its record",
       [](const Host& host) {
         return Verify(host, RecordOf(host, {TemplateOf(0, 0)}),
                       Record::FromData(host, CutData(host, EnrolmentOf(0))));
       },
       kZelErrorArgument, std::nullopt, 0, 0},
      {"an unknown command",
       [](const Host& host) { return ZelMatch_ProcessSub(host, 9999, nullptr, nullptr, nullptr); },
       kZelErrorArgument, std::nullopt, 0, 0},
      {"an item of the wrong size",
       [](const Host& host) {
         const Record record = RecordOf(host, {TemplateOf(0, 0)});
         ZelRecordStatus status{};
         uint32_t size = sizeof status + 4;
         return ZelMatch_GetBIRInfo(host, kZelInfoStatus, record.Get(), &status, &size);
       },
       kZelErrorArgument, std::nullopt, 0, 0},
      {"a missing probe",
       [](const Host& host) {
         const Record enrolled = RecordOf(host, EnrolmentOf(0));
         const InputBIR enrolledInput = enrolled.Input();
         MatchOutcome outcome{};
         MatchOutcome* const outcomePointer = &outcome;
         const uint32_t level = 2;
         return ZelMatch_VerifyMatch(host, &level, nullptr, nullptr, nullptr, &enrolledInput, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, &outcomePointer);
       },
       kZelErrorArgument, std::nullopt, 0, 0},
      {"an unknown flag", [](const Host& host) { return ZelMatch_SetFlags(host, 1000, 1); },
       kZelErrorProcessing, std::nullopt, 0, 0},
      {"a value that the engine refuses",
       [](const Host& host) { return ZelMatch_SetFlags(host, kZelFlagCorrectionMode, 3); },
       kZelErrorProcessing, kZelErrorInternal, 768, 3},
      {"an unreadable template",
       [](const Host& host) {
         const std::vector<uint8_t> junk(40, 0x55);
         TemplateInspection inspection{};
         return ZelMatch_HVDCheck(host, junk.data(), 40, &inspection, kZelInspectAll);
       },
       kZelErrorProcessing, kZelErrorInternal, 512, 1},
      {"a one-stage template against a two-stage probe",
       [](const Host& host) {
         return CallVerify(host, TemplateOf(0, 0), {TemplateOf(0, 1, Stages::kOne)}).code;
       },
       kZelErrorTemplateKind, kZelErrorTemplateKind, 512, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Host host(kBeamSensor);
    EXPECT_EQ(c.call(host), c.code);
    const std::optional<Detail> detail = OnlyDetail(host);
    ASSERT_EQ(detail.has_value(), c.detailCode.has_value());
    if (!detail) continue;
    EXPECT_EQ(detail->code, *c.detailCode);
    EXPECT_EQ(detail->category, c.category);
    EXPECT_EQ(detail->level, c.level);
  }
}

// Side by side, because each search has to outlast its second. The memory watch of a `Host` would see the
// others, so these are sessions, each with its own companion handle.
TEST(FailureDetails, OnlyIndexModeLeavesADetailForTheTimeLimit) {
  std::vector<std::jthread> searches;
  for (const SearchMode mode : {kPlain, kSequential, kIndex, kPool}) {
    searches.emplace_back([mode] {
      const example::Session session(kBeamSensor, SettingsFor(mode));
      const uint64_t companionHandle = 700 + static_cast<uint64_t>(mode);
      ZelMatch_SetTraceInfo(session, companionHandle);
      const AbortScript slowHost(session, [](int poll) { return LLC_MilliSleep(poll == 1 ? 1050 : 0), 0U; });
      const Gallery gallery(session, [&](std::vector<Record>& owners) { return owners[2].Get(); });
      const bool indexed = mode == kIndex || mode == kPool;
      EXPECT_EQ(Search(session, gallery.records, indexed, 1).code, kZelErrorTimeLimit);
      std::vector<uint32_t> codes;
      for (LLCErrorInfo info; LLCError_TakeErrorInfo(companionHandle, &info) != 0;)
        codes.push_back(info.code);
      EXPECT_EQ(codes, indexed ? std::vector<uint32_t>{0x2040001} : std::vector<uint32_t>{})
          << static_cast<int>(mode);
    });
  }
}

// Settings without the threshold of a pair fail its comparison. On the caller's thread that is the search's
// failure; on the workers, each worker that met it files its detail, and the search fails as theirs. The
// settings give the workers no grace once the search has stopped, so one that is still busy then is reported
// as well.
TEST(FailureDetails, AFailureOnTheWorkersIsInternalAfterTheirOwnDetails) {
  using Filed = std::tuple<uint32_t, uint32_t, uint32_t>;  // level, code, category
  const Filed noThreshold{3, 0x203000A, 512};
  for (const SearchMode mode : {kIndex, kPool}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ModuleSettings settings = SettingsFor(mode);
    settings.curves.thresholds[kZelCurveRowNew][4][1][5][0] = 0;
    const Host host(kBeamSensor, settings);
    const IdentifyAnswer failed =
        CallIdentify(host, TemplateOf(0, 0), GalleryOf(3), {.useIndex = true, .level = 0});
    std::vector<Filed> details;
    for (const LLCErrorInfo& info : host.TakeErrorDetails())
      details.emplace_back(info.level, info.code, info.category);
    if (mode == kIndex) {
      EXPECT_EQ(failed.code, kZelErrorProcessing);
      EXPECT_EQ(details, std::vector<Filed>{noThreshold});
      continue;
    }
    EXPECT_EQ(failed.code, kZelErrorInternal);
    ASSERT_FALSE(details.empty());
    EXPECT_EQ(details.back(), Filed(3, 0x3040001, 512));
    details.pop_back();
    // Workers still busy once the search has stopped leave one detail between them, at the level of a search
    // that is overdue.
    const auto filedByWorkers = std::ranges::count(details, noThreshold);
    const auto stillBusy = std::ranges::count(details, Filed(0x10003, 0x3040001, 512));
    EXPECT_NE(filedByWorkers, 0) << "no worker filed what it failed at";
    EXPECT_LE(stillBusy, 1);
    EXPECT_EQ(filedByWorkers + stillBusy, std::ssize(details));
  }
}

TEST(FailureDetails, RefusedMemoryLeavesItsDetail) {
  const Host host(kBeamSensor);
  const Record probe = RecordOf(host, {TemplateOf(0, 0)});
  const Record enrolled = RecordOf(host, EnrolmentOf(0));
  int refusedAsMemory = 0;
  for (int64_t request = 1; request < 60; ++request) {
    uint32_t code = kRubbish;
    {
      const RefusedAllocation refusal(request);
      code = Verify(host, probe, enrolled);
    }
    const std::vector<LLCErrorInfo> details = host.TakeErrorDetails();
    if (code != kZelErrorMemory) continue;
    ++refusedAsMemory;
    ASSERT_FALSE(details.empty()) << request;
    EXPECT_EQ(details.front().code, 0x3020001U) << request;
  }
  EXPECT_GT(refusedAsMemory, 0);
}

}  // namespace
}  // namespace kel::test
