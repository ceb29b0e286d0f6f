// Every kind of call with one of its allocations refused. It either says so or gives the answer that it gives
// with memory to spare, and the same module then does the work again. `Host` finds what leaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "end_to_end/captures.h"
#include "end_to_end/comparisons.h"
#include "host/enrolment.h"
#include "host/index_mode.h"
#include "host/session.h"
#include "support/beam_sensor.h"

namespace kel::test {
namespace {

using example::Capture;
using example::Record;
using Codes = std::vector<uint32_t>;

constexpr int64_t kEvery = INT32_MAX;

/// Of the calls that have the companion library make a record.
const Codes kRecordCallCodes{kZelErrorMemory, kZelErrorProcessing, kZelCompanionNoMemory};

/// Refuses one of the allocations of the library calls that are passed through it, and none of the test's.
class Shortage {
 public:
  /// `request` counts from 1; 0 refuses nothing.
  explicit Shortage(int64_t request = 0) : request_(request) {}

  template <typename Call>
  bool Survives(Call call) {
    const MemoryWatch memory;
    const RefusedAllocation refusal(std::max<int64_t>(request_ - requests_, 0));
    code_ = call();
    requests_ += memory.Requests();
    return code_ == kZelOk;
  }

  int64_t Requests() const { return requests_; }
  uint32_t LastCode() const { return code_; }

 private:
  int64_t request_;
  int64_t requests_ = 0;
  uint32_t code_ = kZelOk;
};

/// `work` takes a `Shortage` and returns its answer, or none once a call has failed. Beyond `samples`
/// allocations, the refused ones are spread evenly, and closer at both ends, where records are made.
template <typename Work>
void RefuseInTurn(int64_t samples, const Codes& codes, Work work) {
  Shortage none;
  const auto expected = work(none);
  ASSERT_TRUE(expected);
  const int64_t requests = none.Requests();
  int failures = 0;
  for (int64_t request = 1; request <= requests;
       request += 1 + std::min({requests / samples, request / 2, (requests - request) / 2})) {
    SCOPED_TRACE(testing::Message() << "request " << request << " of " << requests);
    Shortage shortage(request);
    if (const auto answer = work(shortage)) {
      ASSERT_EQ(answer, expected);
    } else {
      ++failures;
      ASSERT_EQ(std::ranges::count(codes, shortage.LastCode()), 1) << "code " << shortage.LastCode();
      Shortage over;
      ASSERT_EQ(work(over), expected);
    }
  }
  EXPECT_GT(failures, 0);
}

/// The blocks of a record, each of which the library must be able to read.
Templates ReadableBlocks(ZelModule module, const Record& record) {
  Templates blocks;
  for (const example::ByteSpan block : record.Blocks()) {
    TemplateInspection inspection{};
    EXPECT_EQ(ZelMatch_HVDCheck(module, block.data(), static_cast<uint32_t>(block.size()), &inspection,
                                kZelInspectAll),
              kZelOk);
    blocks.emplace_back(block.begin(), block.end());
  }
  return blocks;
}

TEST(Exhaustion, CreatingAModuleWithWorkers) {
  const ModuleSettings settings = SettingsFor(SearchMode::kPool);
  RefuseInTurn(kEvery, {kZelErrorProcessing, kZelErrorNoModule}, [&](Shortage& shortage) {
    const MemoryWatch memory;
    ZelModule module = nullptr;
    std::optional<std::vector<uint32_t>> found;
    if (shortage.Survives([&] { return ZelMatch_InitModule(&module, 0, kBeamSensor, &settings, 0); })) {
      found = CallIdentify(module, TemplateOf(1, 0), GalleryOf(2), {.useIndex = true}).positions;
    }
    ZelMatch_FreeModule(module);
    EXPECT_TRUE(memory.Balanced());
    return found;
  });
}

class ExhaustionOnASensor : public testing::Test {
 protected:
  ExhaustionOnASensor() {
    host.SetParameter(kZelParamCameraCalibration, RenderedCalibration());
    example::EnableIndexMode(host);
    ZelMatch_SetFlags(host, kZelFlagStabilityThreshold, UINT32_MAX);
    ZelMatch_SetFlags(host, kZelFlagCapturesPerTemplate, 1);
  }

  bool TakeSample(Shortage& shortage, const Capture& capture, Record& samples) {
    InputBIR frame = capture.Input();
    InputBIR record = samples.Input();
    if (!shortage.Survives(
            [&] { return ZelMatch_CreateTemplate(host, &frame, &record, samples.Output()); })) {
      return false;
    }
    record = samples.Input();
    return shortage.Survives(
        [&] { return ZelMatch_CreateTemplateSub(host, kZelEnrolCompleteCapture, &frame, &record, nullptr); });
  }

  Host host{kBeamSensor, SettingsFor(SearchMode::kPool)};
  const std::vector<Capture> captures = CapturesOf(palm::Palm(1), 1, kZelIndexedTemplates);
};

TEST_F(ExhaustionOnASensor, ACapture) {
  const InputBIR capture = captures[0].Input();
  RefuseInTurn(20, kRecordCallCodes, [&](Shortage& shortage) {
    const example::Run run(host, kZelProcessVerify);
    Record probe(host);
    const bool done = shortage.Survives([&] { return ZelMatch_Process(host, &capture, probe.Output()); });
    // The status may read "accepted" all the same, but without a block the record matches nobody.
    const Templates blocks = ReadableBlocks(host, probe);
    EXPECT_EQ(blocks.size(), done ? 1U : 0U);
    return done ? std::optional(blocks) : std::nullopt;
  });
}

// Samples that cannot be packed count as too large, whatever the reason. So one refusal costs the newest
// sample instead of failing the call, and the hand is presented once more.
TEST_F(ExhaustionOnASensor, AnEnrolment) {
  RefuseInTurn(8, kRecordCallCodes, [&](Shortage& shortage) -> std::optional<Templates> {
    const example::Run run(host, kZelProcessEnrol);
    Record samples(host);
    for (const size_t shot : {0, 1, 1}) {
      const bool taken = TakeSample(shortage, captures[shot], samples);
      const Templates blocks = ReadableBlocks(host, samples);
      if (!taken) break;
      if (blocks.size() == kZelIndexedTemplates) return blocks;
      ZelMatch_ProcessSub(host, kZelCommandRearmRecord, samples.Output(), nullptr, nullptr);
      ZelMatch_CreateTemplateSub(host, kZelEnrolResetEngine, nullptr, nullptr, nullptr);
    }
    return std::nullopt;
  });
}

TEST_F(ExhaustionOnASensor, ShapingSamplesForStorage) {
  for (const uint32_t mode : {kZelEnrolModePlain, kZelEnrolModeCompact, kZelEnrolModeReduced}) {
    SCOPED_TRACE(mode);
    ZelMatch_SetFlags(host, kZelFlagEnrolMode, mode);
    ZelMatch_SetFlags(host, kZelFlagEnrolLineMapMode, mode == kZelEnrolModePlain ? 1 : 0);
    example::Enrolment enrolment(host);
    for (const Capture& capture : captures) enrolment.Present(capture);
    ASSERT_TRUE(enrolment.Finished());
    const Record& samples = enrolment.Samples();
    const Templates blocks = ReadableBlocks(host, samples);

    RefuseInTurn(8, kRecordCallCodes, [&](Shortage& shortage) {
      BIR* made[2] = {};
      const bool done = shortage.Survives([&] {
        return ZelMatch_CreateTemplateSub(host, kZelEnrolMakeTemplates, samples.Get(), &made[0], &made[1]);
      });
      EXPECT_EQ(ReadableBlocks(host, samples), blocks);
      Template stored;
      for (BIR* record : made) std::ranges::copy(Record(host, record).Data(), std::back_inserter(stored));
      EXPECT_EQ(stored.empty(), !done);
      return done ? std::optional(stored) : std::nullopt;
    });
  }
}

// A probe that cannot be decoded is a bad argument, whatever the reason.
TEST_F(ExhaustionOnASensor, AVerification) {
  const uint32_t level = 2;
  const Record enrolled = RecordOf(host, EnrolmentOf(0));
  for (const int palm : {0, 1}) {
    const Record probe = RecordOf(host, {TemplateOf(palm, 0)});
    const InputBIR inputs[] = {probe.Input(), enrolled.Input()};
    RefuseInTurn(30, {kZelErrorMemory, kZelErrorProcessing, kZelErrorArgument}, [&](Shortage& shortage) {
      const example::Run run(host, kZelProcessVerify);
      VerifyAnswer answer;
      MatchOutcome* const outcome = &answer.outcome;
      const bool done = shortage.Survives([&] {
        return ZelMatch_VerifyMatch(host, &level, nullptr, nullptr, &inputs[0], &inputs[1], nullptr,
                                    &answer.matched, &answer.farWord, nullptr, nullptr, &outcome);
      });
      EXPECT_EQ(answer.matched, done && palm == 0 ? 1U : 0U);
      return done ? std::optional(answer.farWord) : std::nullopt;
    });
  }
}

TEST_F(ExhaustionOnASensor, AnIdentificationOnWorkerThreads) {
  constexpr uint32_t kCandidates = 4;
  const uint32_t level = 2;
  const Record probe = RecordOf(host, {TemplateOf(2, 0)});
  const InputBIR probeInput = probe.Input();
  std::vector<Record> owners;
  std::vector<BIR*> records;
  for (const Templates& palm : GalleryOf(kCandidates)) {
    records.push_back(owners.emplace_back(RecordOf(host, palm)).Get());
  }
  const CandidateSet set{kCandidates, records.data()};
  const InputCandidates candidates{0, &set};

  RefuseInTurn(30, {kZelErrorMemory, kZelErrorProcessing, kZelErrorInternal}, [&](Shortage& shortage) {
    const example::Run run(host, kZelProcessIdentify);
    MatchOutcome outcomes[kCandidates] = {};
    MatchOutcome* const outcomesAt[] = {&outcomes[0], &outcomes[1], &outcomes[2], &outcomes[3]};
    uint32_t count = kRubbish;
    uint32_t best = kRubbish;
    CandidateResult** list = nullptr;
    const bool done = shortage.Survives([&] {
      return ZelMatch_IdentifyMatch(host, &level, nullptr, nullptr, &probeInput, &candidates, 0, 1, 0, &count,
                                    &list, &best, outcomesAt, 0, nullptr, nullptr);
    });
    EXPECT_EQ(std::pair(count, best), done ? std::pair(1U, 3U) : std::pair(0U, 0U));
    ZelMatch_ProcessSub(host, kZelCommandReleaseResults, list, reinterpret_cast<void*>(uintptr_t{count}),
                        nullptr);
    std::vector<double> scores;
    for (const MatchOutcome& outcome : outcomes) scores.push_back(outcome.similarity);
    return done ? std::optional(scores) : std::nullopt;
  });
}

}  // namespace
}  // namespace kel::test
