// Handles as a host may pass them: released ones, and "no record" where a record is needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "end_to_end/captures.h"
#include "end_to_end/host.h"
#include "host/probe.h"
#include "host/session.h"

namespace kel::test {
namespace {

using example::Capture;
using example::Record;

class RecordHandles : public testing::Test {
 protected:
  uint32_t Send(int32_t command, void* first = nullptr, void* second = nullptr) {
    return ZelMatch_ProcessSub(host, command, first, second, nullptr);
  }

  BIR* Pack(std::vector<uint8_t>& bytes) {
    auto size = static_cast<int32_t>(bytes.size());
    BIR* record = nullptr;
    EXPECT_EQ(ZelMatch_ProcessSub(host, kZelCommandPackTemplate, &size, bytes.data(), &record), kZelOk);
    return record;
  }

  /// The record behind a handle that the companion library knows.
  static BIR* Resolve(BIRHandle handle) {
    BIR* record = nullptr;
    EXPECT_EQ(Zel_GetBIRFromHandle(handle, &record), 0U);
    return record;
  }

  /// A copy of a record's data, to show that a call has left it as it was.
  static std::vector<uint8_t> DataOf(const BIR& record) {
    return {record.data, record.data + (record.length - kZelBirHeaderSize)};
  }

  static bool Holds(const BIR& record, const std::vector<uint8_t>& data) {
    return record.length == kZelBirHeaderSize + data.size() &&
           std::ranges::equal(std::span(record.data, data.size()), data);
  }

  Host host;
  const palm::Palm hand{1};
};

TEST_F(RecordHandles, AReleasedHandleIsRefusedAndNamesNoLaterRecord) {
  std::vector<uint8_t> first(700, 0xAB);
  BIRHandle stale = Zel_GetHandleFromBIR(Pack(first));
  ASSERT_NE(stale, 0U);
  ASSERT_EQ(Send(kZelCommandReleaseRecord, &stale), kZelOk);
  EXPECT_EQ(Send(kZelCommandReleaseRecord, &stale), kZelCompanionBadHandle);

  // Made at once, in the same size, so that it may well lie where the first one lay.
  std::vector<uint8_t> second(700, 0xCD);
  const Record later(host, Pack(second));
  EXPECT_NE(later.Handle(), stale);

  const Capture capture = CaptureOf(hand, 1);
  Record probe(host);
  {
    const example::Run verification(host, kZelProcessVerify);
    probe = example::ProcessProbe(host, capture);
  }
  ASSERT_TRUE(probe.Accepted());
  const InputBIR staleInput{kZelInputHandle, &stale};
  const InputBIR captureInput = capture.Input();
  const InputBIR probeInput = probe.Input();
  const uint32_t level = 2;
  MatchOutcome outcome{};
  MatchOutcome* const outcomePointer = &outcome;
  uint32_t matched = 7;
  int32_t usable = 7;
  BIRHandle output = stale;
  const std::pair<const char*, std::function<uint32_t()>> calls[] = {
      {"release", [&] { return Send(kZelCommandReleaseRecord, &stale); }},
      {"empty", [&] { return Send(kZelCommandEmptyRecord, &stale); }},
      {"re-arm", [&] { return Send(kZelCommandRearmRecord, &stale); }},
      {"process", [&] { return ZelMatch_Process(host, &staleInput, &output); }},
      {"process into", [&] { return ZelMatch_Process(host, &captureInput, &output); }},
      {"enrol into", [&] { return ZelMatch_CreateTemplate(host, &captureInput, &staleInput, nullptr); }},
      {"distance", [&] { return ZelMatch_DistImageCheck(host, &stale, &output, &usable); }},
      {"verify against", [&] {
         return ZelMatch_VerifyMatch(host, &level, nullptr, nullptr, &probeInput, &staleInput, nullptr,
                                     &matched, nullptr, nullptr, nullptr, &outcomePointer);
       }}};
  {
    const example::Run enrolment(host, kZelProcessEnrol);
    for (const auto& [call, run] : calls) EXPECT_EQ(run(), kZelCompanionBadHandle) << call;
  }
  EXPECT_EQ(matched, 0U);
  EXPECT_EQ(output, stale);
  EXPECT_TRUE(std::ranges::equal(later.Blocks().at(0), second));
  EXPECT_EQ(StatusOf(later), (StatusWords{0, 0, 0}));
}

// Written into, a capture would be resized under its own pointers, and its record would show freed pixels.
TEST_F(RecordHandles, ACaptureIsNeverItsOwnOutput) {
  const Capture capture = CaptureOf(hand, 1);
  BIRHandle handle = capture.Handle();
  BIR* const record = Resolve(handle);
  ASSERT_NE(record, nullptr);
  const std::vector<uint8_t> data = DataOf(*record);
  InputBIR input = capture.Input();
  InputBIR byHandle{kZelInputHandle, &handle};
  const auto refused = [&](const char* call, uint32_t code) {
    EXPECT_EQ(code, kZelErrorArgument) << call;
    EXPECT_TRUE(Holds(*record, data)) << call;
  };
  Record probe(host);
  {
    const example::Run verification(host, kZelProcessVerify);
    // After a first frame, the same one again is accepted, and its template would be written.
    ASSERT_EQ(ZelMatch_Process(host, &input, probe.Output()), kZelOk);
    refused("process", ZelMatch_Process(host, &input, &handle));
  }
  {
    const example::Run enrolment(host, kZelProcessEnrol);
    refused("enrol", ZelMatch_CreateTemplate(host, &input, &input, nullptr));
    refused("enrol by handle", ZelMatch_CreateTemplate(host, &input, &byHandle, nullptr));
    refused("complete", ZelMatch_CreateTemplateSub(host, kZelEnrolCompleteCapture, &input, &input, nullptr));
    refused("reject", ZelMatch_CreateTemplateSub(host, kZelEnrolRejectCapture, &input, &byHandle, nullptr));
  }
  const example::Run verification(host, kZelProcessVerify);
  for (int frame = 0; frame < 2; ++frame) ASSERT_EQ(ZelMatch_Process(host, &input, probe.Output()), kZelOk);
  EXPECT_TRUE(probe.Accepted());
}

// The data of a capture begins with pointers into itself, which an empty record's header would overwrite, and
// which read as record data would claim no blocks at all.
TEST_F(RecordHandles, ACaptureIsRefusedWhereARecordBelongs) {
  const Capture capture = CaptureOf(hand, 1);
  BIRHandle handle = capture.Handle();
  BIR* const record = Resolve(handle);
  ASSERT_NE(record, nullptr);
  const std::vector<uint8_t> data = DataOf(*record);
  const InputBIR input = capture.Input();
  Record probe(host);
  {
    const example::Run verification(host, kZelProcessVerify);
    probe = example::ProcessProbe(host, capture);
  }
  ASSERT_TRUE(probe.Accepted());
  const InputBIR probeInput = probe.Input();

  const uint32_t level = 2;
  MatchOutcome outcome{};
  MatchOutcome* const outcomes[] = {&outcome};
  uint32_t matched = 7;
  uint32_t count = 7;
  uint32_t numbers[12]{};
  uint32_t ranks[12]{};
  const auto verify = [&](const InputBIR* first, const InputBIR* second) {
    return ZelMatch_VerifyMatch(host, &level, nullptr, nullptr, first, second, nullptr, &matched, nullptr,
                                nullptr, nullptr, outcomes);
  };
  const auto identify = [&](const InputBIR* first, BIR* candidate, const InputBIR* second) {
    BIR* const candidates[] = {candidate};
    const CandidateSet set{.count = 1, .records = candidates};
    const InputCandidates candidateInput{.form = 0, .set = &set};
    return ZelMatch_IdentifyMatch(host, &level, nullptr, nullptr, first, &candidateInput, 0, 0, 1, &count,
                                  nullptr, numbers, outcomes, 0, nullptr, second);
  };
  const auto rankByIndex = [&](const InputBIR* first, const void* candidate) {
    const uint32_t selection = 0;
    return ZelMatch_IdentifyIndexMatch(host, &selection, first, 1, &candidate, nullptr, 12, &count, numbers,
                                       ranks);
  };
  std::vector<uint8_t> room(kZelIndexMatchRecordSize);
  int32_t length = static_cast<int32_t>(room.size());
  ZelRecordStatus status{};
  uint32_t itemSize = sizeof status;
  uint32_t made = 7;
  uint32_t sampleSize = 7;
  const uint8_t* sample = nullptr;
  BIR* templates = nullptr;

  const std::pair<const char*, std::function<uint32_t()>> calls[] = {
      {"empty", [&] { return Send(kZelCommandEmptyRecord, &handle); }},
      {"re-arm", [&] { return Send(kZelCommandRearmRecord, &handle); }},
      {"release raw captures", [&] { return Send(kZelCommandReleaseRawCaptures, record); }},
      {"status", [&] { return ZelMatch_GetBIRInfo(host, kZelInfoStatus, record, &status, &itemSize); }},
      {"status and bitmap",
       [&] {
         return ZelMatch_GetBIRInfo2(host, record, static_cast<uint32_t>(room.size()), room.data(), &status,
                                     &made);
       }},
      {"first sample",
       [&] {
         return ZelMatch_CreateTemplateSub(host, kZelEnrolGetFirstSample, record, &sampleSize, &sample);
       }},
      {"make templates",
       [&] { return ZelMatch_CreateTemplateSub(host, kZelEnrolMakeTemplates, record, &templates, nullptr); }},
      {"verify a probe", [&] { return verify(&input, &probeInput); }},
      {"verify against", [&] { return verify(&probeInput, &input); }},
      {"identify a probe", [&] { return identify(&input, probe.Get(), nullptr); }},
      {"identify among", [&] { return identify(&probeInput, record, nullptr); }},
      {"identify a second probe", [&] { return identify(&probeInput, probe.Get(), &input); }},
      {"rank a probe", [&] { return rankByIndex(&input, probe.Data().data()); }},
      {"index record",
       [&] { return ZelMatch_CreateIndexMatchRecord(host, record->data, &length, room.data()); }},
  };
  const example::Run verification(host, kZelProcessVerify);
  for (const auto& [call, run] : calls) {
    EXPECT_EQ(run(), kZelErrorArgument) << call;
    EXPECT_TRUE(Holds(*record, data)) << call;
  }
  EXPECT_EQ(matched, 0U);
  EXPECT_EQ(sample, nullptr);
  EXPECT_EQ(templates, nullptr);
  EXPECT_EQ(length, static_cast<int32_t>(room.size()));

  // The capture is still one.
  for (int frame = 0; frame < 2; ++frame) ASSERT_EQ(ZelMatch_Process(host, &input, probe.Output()), kZelOk);
  EXPECT_TRUE(probe.Accepted());
}

TEST_F(RecordHandles, ANeededRecordGivenAsNoneIsABadArgument) {
  ZelMatch_SetFlags(host, kZelFlagCaptureChecks, 1);
  const BIRHandle none = 0;
  const InputBIR noRecord{kZelInputHandle, &none};
  const example::Run verification(host, kZelProcessVerify);
  const Record probe = example::ProcessProbe(host, CaptureOf(hand, 1));
  ASSERT_TRUE(probe.Accepted());
  const InputBIR probeInput = probe.Input();

  BIR* const candidates[] = {probe.Get()};
  const CandidateSet set{.count = 1, .records = candidates};
  const InputCandidates candidateInput{.form = 0, .set = &set};
  const void* const indexRecords[] = {probe.Data().data()};
  const uint32_t level = 2;
  MatchOutcome outcomes[1]{};
  MatchOutcome* const outcomePointers[] = {&outcomes[0]};
  uint32_t matched = 7;
  uint32_t count = 7;
  uint32_t numbers[12]{};
  uint32_t ranks[12]{};
  int32_t result = 7;
  BIRHandle output = 0;
  const auto identify = [&](const InputBIR* first, const InputBIR* second) {
    return ZelMatch_IdentifyMatch(host, &level, nullptr, nullptr, first, &candidateInput, 0, 0, 1, &count,
                                  nullptr, numbers, outcomePointers, 0, nullptr, second);
  };
  const auto verify = [&](const InputBIR* first, const InputBIR* second) {
    return ZelMatch_VerifyMatch(host, &level, nullptr, nullptr, first, second, nullptr, &matched, nullptr,
                                nullptr, nullptr, outcomePointers);
  };

  std::vector<std::pair<const char*, std::function<uint32_t()>>> calls{
      {"process", [&] { return ZelMatch_Process(host, &noRecord, &output); }},
      {"enrol", [&] { return ZelMatch_CreateTemplate(host, &noRecord, nullptr, &output); }},
      {"complete",
       [&] {
         return ZelMatch_CreateTemplateSub(host, 261, const_cast<InputBIR*>(&noRecord), nullptr, nullptr);
       }},
      {"reject",
       [&] {
         return ZelMatch_CreateTemplateSub(host, 262, const_cast<InputBIR*>(&noRecord), nullptr, nullptr);
       }},
      {"verify a probe", [&] { return verify(&noRecord, &probeInput); }},
      {"verify against", [&] { return verify(&probeInput, &noRecord); }},
      {"identify", [&] { return identify(&noRecord, nullptr); }},
      {"rank by index",
       [&] {
         const uint32_t selection = 0;
         return ZelMatch_IdentifyIndexMatch(host, &selection, &noRecord, 1, indexRecords, nullptr, 12, &count,
                                            numbers, ranks);
       }},
      {"distance", [&] { return ZelMatch_DistImageCheck(host, &none, &output, &result); }},
      {"distance again", [&] { return ZelMatch_DistImageCheck2(host, &none, nullptr, &result); }},
      {"re-arm", [&] { return Send(kZelCommandRearmRecord, const_cast<BIRHandle*>(&none)); }}};
  for (const int32_t command : {1285, 1286, 1287, 1288, 1289, 1290, 1293}) {
    calls.emplace_back("check",
                       [&, command] { return Send(command, const_cast<BIRHandle*>(&none), &result); });
  }
  for (const auto& [call, run] : calls) EXPECT_EQ(run(), kZelErrorArgument) << call;
  EXPECT_EQ(matched, 0U);
  EXPECT_EQ(output, 0U);

  // The second probe is optional, and "no record" is none.
  EXPECT_EQ(identify(&probeInput, &noRecord), kZelOk);
  EXPECT_EQ(count, 1U);
}

}  // namespace
}  // namespace kel::test
