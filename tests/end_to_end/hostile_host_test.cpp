// A host that passes the wrong records: a capture where the library would write its output, and the same
// record in two roles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "end_to_end/captures.h"
#include "end_to_end/comparisons.h"
#include "end_to_end/host.h"
#include "end_to_end/page_edge.h"
#include "host/probe.h"
#include "host/records.h"
#include "host/session.h"

namespace kel::test {
namespace {

using example::Capture;

class HostileHost : public testing::Test {
 protected:
  /// Reads the status of a record as the library sees it, and renders it as a bitmap. A capture is no record
  /// to read, so that no image of its planes is ever shown.
  uint32_t Render(BIRHandle handle) {
    BIR* record = nullptr;
    EXPECT_EQ(Zel_GetBIRFromHandle(handle, &record), 0U);
    ZelRecordStatus status{};
    uint32_t made = 0;
    return ZelMatch_GetBIRInfo2(host, record, static_cast<uint32_t>(bitmap.size()), bitmap.data(), &status,
                                &made);
  }

  /// Whether the capture can still be read as one.
  static bool StillACapture(const Capture& capture) {
    CaptBioDataPtrs fields{};
    BIR* record = nullptr;
    return Zel_GetBIRFromHandle(capture.Handle(), &record) == 0 &&
           Zel_GetCaptBioDataPtrs(record->data, &fields, 0) == 0 && *fields.width == 640;
  }

  Host host;
  const palm::Palm hand{3};
  std::vector<uint8_t> bitmap = std::vector<uint8_t>(LLCGetBmpSize(640, 480));
};

// The library would rewrite a capture that is named as its output: its planes would be replaced by blocks
// while the record's image still pointed into them.
TEST_F(HostileHost, ACaptureIsNoOutputRecord) {
  const Capture capture = CaptureOf(hand, 1);
  const Capture other = CaptureOf(hand, 2);
  const InputBIR input = capture.Input();
  {
    const example::Run verification(host, kZelProcessVerify);
    for (const Capture* target : {&capture, &other}) {
      // The frame before shows the hand in the same place, so the capture is accepted.
      example::Record first(host);
      ASSERT_EQ(ZelMatch_Process(host, &input, first.Output()), kZelOk);
      BIRHandle output = target->Handle();
      EXPECT_EQ(ZelMatch_Process(host, &input, &output), kZelErrorArgument);
      EXPECT_EQ(output, target->Handle());
      EXPECT_EQ(Render(output), kZelErrorArgument);
      int32_t usable = 7;
      EXPECT_EQ(ZelMatch_DistImageCheck(host, &output, &output, &usable), kZelErrorArgument);
      EXPECT_EQ(usable, 0);
      EXPECT_EQ(ZelMatch_DistImageCheck2(host, &output, &output, &usable), kZelErrorArgument);
    }
  }
  {
    const example::Run enrolment(host, kZelProcessEnrol);
    for (const Capture* target : {&capture, &other}) {
      const InputBIR enrolled = target->Input();
      BIRHandle output = 0;
      EXPECT_EQ(ZelMatch_CreateTemplate(host, &input, &enrolled, &output), kZelErrorArgument);
      EXPECT_EQ(output, 0U);
      EXPECT_EQ(Render(target->Handle()), kZelErrorArgument);
    }
  }
  EXPECT_TRUE(StillACapture(capture));
  EXPECT_TRUE(StillACapture(other));
}

// Every beginning of a real template, at the edge of the host's memory or as the one block of a record.
TEST_F(HostileHost, CutTemplatesAreReadOnlyAsFarAsTheyGo) {
  const Capture capture = CaptureOf(hand, 1);
  const example::Run verification(host, kZelProcessVerify);
  example::Record probe(host);
  probe = example::ProcessProbe(host, capture);
  ASSERT_TRUE(probe.Accepted());
  const std::vector<uint8_t> whole(probe.Blocks().at(0).begin(), probe.Blocks().at(0).end());
  const PageEdge edge;
  const InputBIR probeInput = probe.Input();
  const uint32_t level = 2;
  for (size_t size = 1; size < whole.size(); size += size < 80 ? 1 : 13) {
    const std::span<uint8_t> bytes = edge.Block(size);
    std::copy_n(whole.begin(), size, bytes.begin());
    TemplateInspection inspection{};
    ZelMatch_HVDCheck(host, bytes.data(), static_cast<uint32_t>(size), &inspection, kZelInspectAll);
    ZelUnpackBuffer unpacked{.size = 0, .bytes = nullptr};
    ZelMatch_ProcessSub(host, kZelCommandUnpackCompact, reinterpret_cast<void*>(size), bytes.data(),
                        &unpacked);
    if (unpacked.bytes != nullptr) HVfree(unpacked.bytes);

    auto packedSize = static_cast<int32_t>(size);
    BIR* packed = nullptr;
    ASSERT_EQ(ZelMatch_ProcessSub(host, kZelCommandPackTemplate, &packedSize, bytes.data(), &packed), kZelOk);
    const example::Record cut(host, packed);
    const InputBIR cutInput = cut.Input();
    MatchOutcome outcome{};
    MatchOutcome* const outcomePointer = &outcome;
    for (const auto& [first, second] : {std::pair{&probeInput, &cutInput}, {&cutInput, &probeInput}}) {
      uint32_t matched = 7;
      ZelMatch_VerifyMatch(host, &level, nullptr, nullptr, first, second, nullptr, &matched, nullptr, nullptr,
                           nullptr, &outcomePointer);
      EXPECT_EQ(matched, 0U) << size << " bytes";
    }
  }
}

// The hit numbers need room for the capacity, or for one number without a limit, and no more.
TEST(HostileHostSearch, HitNumbersStayWithinTheRoomPromised) {
  for (const SearchMode mode : {SearchMode::kPlain, SearchMode::kIndex, SearchMode::kPool}) {
    Host host{kBeamSensor, SettingsFor(mode)};
    const example::Run run(host, kZelProcessIdentify);
    std::vector<example::Record> owners;
    std::vector<BIR*> records;
    for (int i = 0; i < 6; ++i) records.push_back(owners.emplace_back(RecordOf(host, EnrolmentOf(0))).Get());
    std::vector<MatchOutcome> outcomes(records.size());
    std::vector<MatchOutcome*> outcomePointers;
    for (MatchOutcome& outcome : outcomes) outcomePointers.push_back(&outcome);
    const CandidateSet set{static_cast<uint32_t>(records.size()), records.data()};
    const InputCandidates input{0, &set};
    const example::Record probe = RecordOf(host, {TemplateOf(0, 0)});
    const InputBIR probeInput = probe.Input();
    const PageEdge edge;
    for (const uint32_t capacity : {0U, 1U, 2U, 5U}) {
      const size_t room = std::max(capacity, 1U);
      const std::span<uint8_t> numbers = edge.Block(room * sizeof(uint32_t));
      const uint32_t level = 2;
      uint32_t count = 0;
      CandidateResult** list = nullptr;
      EXPECT_EQ(ZelMatch_IdentifyMatch(host, &level, nullptr, nullptr, &probeInput, &input, 0,
                                       mode != SearchMode::kPlain, capacity, &count, &list,
                                       reinterpret_cast<uint32_t*>(numbers.data()), outcomePointers.data(), 0,
                                       nullptr, nullptr),
                kZelOk);
      EXPECT_GE(count, 1U);
      EXPECT_LE(count, capacity == 0 ? records.size() : capacity);
      ZelMatch_ProcessSub(host, kZelCommandReleaseResults, list, reinterpret_cast<void*>(uintptr_t{count}),
                          nullptr);
    }
  }
}

// The calls that a host makes from its callback during another call on the same module, as it must not. Those
// that could free or move what the call under way holds are refused; those that only read, and the abort
// requests, which may come from anywhere, are answered.
struct CallsFromACallback {
  static inline CallsFromACallback* current = nullptr;

  static uint32_t Receive(uint64_t /*context*/, int32_t kind, const void* /*data*/) {
    if (kind == kZelCallbackEvent && current != nullptr) current->Call();
    return 0;
  }

  void Call() {
    BIR* record = nullptr;
    ASSERT_EQ(Zel_GetBIRFromHandle(output, &record), 0U);
    // A record that the host built on the output's data: reading it would forget what the module holds.
    BIR copy = *record;
    ZelRecordStatus status{};
    uint32_t size = sizeof status;
    uint32_t missCount = 0;
    const uint32_t wordSize = sizeof missCount;
    const int32_t keep = 1;
    codes = {
        ZelMatch_GetBIRInfo(module, kZelInfoStatus, &copy, &status, &size),
        ZelMatch_ProcessSub(module, kZelCommandReleaseRecord, &output, const_cast<int32_t*>(&keep), nullptr),
        ZelMatch_ProcessSub(module, kZelCommandEmptyRecord, &output, nullptr, nullptr),
        ZelMatch_SetFlags(module, kZelFlagTrace, 1),
        ZelMatch_CreateIndexMatchRecord(module, nullptr, nullptr, nullptr),
        ZelMatch_FreeModule(module),
        ZelMatch_GetParams(module, kZelParamMissCount, &missCount, &wordSize),
        ZelMatch_ProcessSub(module, kZelCommandRequestAbort, nullptr, nullptr, nullptr),
        ZelMatch_ProcessSub(module, kZelCommandClearAbort, nullptr, nullptr, nullptr)};
    current = nullptr;
  }

  ZelModule module = nullptr;
  BIRHandle output = 0;
  std::vector<uint32_t> codes;
};

TEST_F(HostileHost, ACallFromACallbackMayOnlyRead) {
  const Capture capture = CaptureOf(hand, 1);
  const InputBIR input = capture.Input();
  const example::Run verification(host, kZelProcessVerify);
  example::Record output(host);
  ASSERT_EQ(ZelMatch_Process(host, &input, output.Output()), kZelOk);

  CallsFromACallback calls{.module = host, .output = output.Handle()};
  CallsFromACallback::current = &calls;
  ZelMatch_SetCallBack(host, CallsFromACallback::Receive);
  host.TakeErrorDetails();
  // The frame before showed the hand in the same place, so this one is rated, and the event is sent.
  EXPECT_EQ(ZelMatch_Process(host, &input, output.Output()), kZelOk);
  CallsFromACallback::current = nullptr;
  EXPECT_EQ(calls.codes,
            (std::vector<uint32_t>{kZelErrorArgument, kZelErrorArgument, kZelErrorArgument, kZelErrorArgument,
                                   kZelErrorArgument, kZelErrorArgument, kZelOk, kZelOk, kZelOk}));
  // Refused before it looks at its arguments: index mode would have filed a detail for the missing ones.
  EXPECT_TRUE(host.TakeErrorDetails().empty());

  // The call under way finished with the record that it held, and the module is still there.
  ZelRecordStatus status{};
  uint32_t size = sizeof status;
  ASSERT_EQ(ZelMatch_GetBIRInfo(host, kZelInfoStatus, output.Get(), &status, &size), kZelOk);
  EXPECT_EQ(status.type, kZelStatusAccepted);
  EXPECT_EQ(ZelMatch_GetFlags(host, kZelFlagTrace), 0U);
}

}  // namespace
}  // namespace kel::test
