#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "end_to_end/captures.h"
#include "end_to_end/comparisons.h"
#include "end_to_end/host.h"
#include "host/session.h"

namespace kel::test {
namespace {

using example::Record;

class RecordCommands : public testing::Test {
 protected:
  uint32_t Send(int32_t command, void* first = nullptr, void* second = nullptr, void* third = nullptr) {
    return ZelMatch_ProcessSub(host, command, first, second, third);
  }

  Record Pack() {
    auto size = static_cast<int32_t>(bytes.size());
    BIR* record = nullptr;
    EXPECT_EQ(Send(1284, &size, bytes.data(), &record), kZelOk);
    return Record(host, record);
  }

  Host host;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(700, 0xAB);
};

TEST_F(RecordCommands, PackReadAndEmptyARecord) {
  Record record = Pack();
  ASSERT_EQ(record.Data().size(), 714U);
  EXPECT_TRUE(std::ranges::equal(record.Blocks().at(0), bytes));

  uint32_t size = 0;
  const uint8_t* first = nullptr;
  EXPECT_EQ(ZelMatch_CreateTemplateSub(host, 258, record.Get(), &size, &first), kZelOk);
  EXPECT_EQ(size, 700U);
  EXPECT_EQ(first, record.Data().data() + 14);

  EXPECT_EQ(Send(523, record.Output()), kZelOk);
  EXPECT_EQ(StatusOf(record), (StatusWords{2, 0x50, 0x100}));
  EXPECT_EQ(Send(1282, record.Output()), kZelOk);
  EXPECT_EQ(StatusOf(record), (StatusWords{0, 0, 0}));
  EXPECT_EQ(ZelMatch_CreateTemplateSub(host, 259, record.Get(), &size, &first), kZelOk);
  EXPECT_EQ(size, 0U);
  EXPECT_EQ(first, nullptr);
}

TEST_F(RecordCommands, AKeptRecordIsOnlyForgotten) {
  Record record = Pack();
  Send(523, record.Output());
  int32_t keep = 1;
  EXPECT_EQ(Send(1283, record.Output(), &keep), kZelOk);
  EXPECT_EQ(StatusOf(record), (StatusWords{0, 0, 0}));
  EXPECT_TRUE(std::ranges::equal(record.Blocks().at(0), bytes));
}

TEST_F(RecordCommands, NullArgumentsAndUnknownCommandsAreRefused) {
  for (const int32_t command : {515, 516, 523, 1282, 1283, 1284, 1285, 1289, 1291, 1293}) {
    EXPECT_EQ(Send(command), 70U) << command;
  }
  for (const int32_t command : {513, 517, 520, 1281, 1537, 1538}) EXPECT_EQ(Send(command), kZelOk) << command;
  for (const int32_t command : {257, 258, 261, 262, 263}) {
    EXPECT_EQ(ZelMatch_CreateTemplateSub(host, command, nullptr, nullptr, nullptr), 70U) << command;
  }
  BIRHandle none = 0;
  EXPECT_EQ(Send(1282, &none), kZelOk);
  EXPECT_EQ(Send(1283, &none), kZelOk);
  int32_t negative = -1;
  EXPECT_EQ(Send(1284, &negative, bytes.data()), 70U);
  EXPECT_EQ(ZelMatch_ProcessSub(nullptr, 513, nullptr, nullptr, nullptr), 6145U);
}

TEST_F(RecordCommands, AnItemNeedsItsExactSize) {
  const Record record = Pack();
  for (const auto& [item, itemSize] : {std::pair{8U, 12U}, {18U, 4U}, {68U, 16U}}) {
    uint32_t size = 99;
    EXPECT_EQ(ZelMatch_GetBIRInfo(host, item, record.Get(), bytes.data(), &size), 70U);
    EXPECT_EQ(ZelMatch_GetBIRInfo(host, item, record.Get(), nullptr, &size), kZelOk);
    EXPECT_EQ(size, itemSize);
    EXPECT_EQ(ZelMatch_GetBIRInfo(host, item, record.Get(), bytes.data(), &size), kZelOk);
  }
  EXPECT_EQ(ZelMatch_GetBIRInfo(host, 9, record.Get(), nullptr, nullptr), 70U);
  EXPECT_EQ(ZelMatch_GetBIRInfo(host, 8, nullptr, nullptr, nullptr), 70U);
}

TEST_F(RecordCommands, RecordInformationAnswersWithItsCodeAlone) {
  ZelMatch_SetFlags(host, kZelFlagTrace, 1);
  // Five blocks, and no room for their ids and sizes.
  std::array<uint8_t, 10> data{'P', 0, 1, 0, 0, 0, 5, 0};
  BIR malformed{.length = static_cast<uint32_t>(kZelBirHeaderSize + data.size()), .data = data.data()};
  ZelRecordStatus status{};
  uint32_t made = 7;
  EXPECT_EQ(ZelMatch_GetBIRInfo(host, kZelInfoStatus, &malformed, &status, nullptr), 70U);
  EXPECT_EQ(ZelMatch_GetBIRInfo2(host, &malformed, 4, bytes.data(), &status, &made), 70U);
  EXPECT_EQ(made, 0U);
  EXPECT_TRUE(host.traces.empty());

  EXPECT_EQ(host.SetParameter(1, 0), 10U);
  EXPECT_EQ(host.traces.size(), 2U) << "the trace is on again";
}

// They touch nothing of the module but the request, which the search reads before each candidate.
TEST(AbortCommands, MayComeFromAnotherThreadDuringASearch) {
  Host host{kBeamSensor};
  std::vector<Templates> candidates(40, EnrolmentOf(1));
  candidates.push_back(EnrolmentOf(0));
  const example::Run run(host, kZelProcessIdentify);
  std::atomic<bool> searching = true;
  std::thread other([&] {
    while (searching) ZelMatch_ProcessSub(host, kZelCommandRequestAbort, nullptr, nullptr, nullptr);
  });
  const IdentifyAnswer answer = CallIdentify(host, TemplateOf(0, 0), candidates);
  searching = false;
  other.join();
  EXPECT_EQ(answer.code, kZelOk);
  EXPECT_TRUE(answer.Empty());
  EXPECT_EQ(ZelMatch_ProcessSub(host, kZelCommandClearAbort, nullptr, nullptr, nullptr), kZelOk);
  EXPECT_EQ(CallIdentify(host, TemplateOf(0, 0), candidates).positions, std::vector<uint32_t>{40});
  EXPECT_EQ(ZelMatch_ProcessSub(nullptr, kZelCommandRequestAbort, nullptr, nullptr, nullptr), 6145U);
}

}  // namespace
}  // namespace kel::test
