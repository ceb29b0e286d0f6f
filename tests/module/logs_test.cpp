/*
 * Drives the module's process and result logs through a run and checks the bytes that reach the
 * host. The fixture installs a callback that copies the delivered blocks into `delivered` in order
 * of arrival, and the tests index that list or read `module.logs` directly. `Rate` plays one
 * capture: it appends a history entry, and later flag or segment calls change that newest entry
 * until the logs are delivered.
 */
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/match_engine.h"
#include "module/log_writers.h"
#include "module/module_fixture.h"
#include "module/process_run.h"
#include "palm_renderer/renderer.h"
#include "support/rendered.h"

namespace kel::test {
namespace {

class Logs : public ModuleFixture {
 protected:
  Logs() {
    module.host.userContext = reinterpret_cast<uintptr_t>(&delivered);
    module.host.callback = [](uint64_t context, int32_t /*kind*/, const void* data) -> uint32_t {
      const auto& block = *static_cast<const LogBlock*>(data);
      // The size is passed along because the logs contain zero bytes, at which a string built from
      // the pointer alone would end.
      reinterpret_cast<std::vector<std::string>*>(context)->emplace_back(static_cast<const char*>(block.log),
                                                                         block.size);
      return 0;
    };
  }

  void Rate(uint16_t valueA, int32_t verdict) {
    uint16_t valueB = 300;
    std::array<uint16_t, kZelCaptureValueCount> values{1, 256, 3, 4};
    AppendHistoryEntry(module, {.valueB = &valueB, .valueA = &valueA, .captureValues = values.data()});
    AddCaptureStats(module, verdict);
  }

  std::vector<std::string> delivered;
};

TEST_F(Logs, ARunThatWroteSomethingDeliversBothLogsOnce) {
  using namespace std::string_literals;
  module.enrolment.mode = kZelEnrolModeReduced;
  module.distance.lastInWindow = 60;
  module.distance.lastWindow = {50, 700};
  BeginProcess(module, ProcessMode::kEnrol);
  // Without this the process log goes out untagged: in the mid-run test the first delivered block
  // starts with a zero byte.
  SetTag(module.logs.process, LogTag::kProcess);
  Rate(9, 200);
  EndProcess(module);
  EndProcess(module);

  ASSERT_EQ(delivered.size(), 2U);
  const std::string& process = delivered[0];
  ASSERT_EQ(process.size(), 1416U);
  // Bytes 2 and 3 give the log's own size, low byte first: 0x0588 is 1416.
  EXPECT_EQ(process.substr(0, 20), "VP\x88\x05V30L00-113  0F\x02\0"s);
  // Values too large for their byte are capped: 256 and 700 become 0xFF, and the verdict 200
  // becomes 0x7F, the largest signed byte.
  EXPECT_EQ(process.substr(92, 16), "\x01\0\x01\0\x01\xFF\x03\x3C\x32\xFF\0\xFF\x09\x09\x7F\0"s);
  // The last of 22 entries of 60 bytes, which follow 96 leading bytes. One capture leaves it
  // unused, and unused entries hold 0xFF here, not zero.
  EXPECT_EQ(process[96 + 21 * 60 + 55], '\xFF');
  EXPECT_EQ(delivered[1], "VR\x24\x04\x02"s + std::string(1055, '\0'));
}

TEST_F(Logs, TheHistoryKeepsTheNewestTwentyTwo) {
  BeginProcess(module, ProcessMode::kVerify);
  for (uint16_t capture = 1; capture <= 23; ++capture) {
    Rate(capture, -1);
    module.logs.SetCheckFlag(kZelCheckRing, capture == 22);
  }
  const ProcessLog& log = module.logs.process;
  EXPECT_EQ(log.captureCount, 23);
  EXPECT_EQ(log.history[0].valueA, 2);
  // Capture 1 has dropped out, so index i holds capture i + 2, and index 20 is the flagged capture
  // 22.
  EXPECT_EQ(log.history[20].checkFlags, 0x04);
  EXPECT_EQ(log.history[21].valueA, 23);
  EXPECT_EQ(log.history[21].verdict, -1);
}

TEST_F(Logs, NoEntryIsWrittenBeforeACaptureOrAfterAMidRunDelivery) {
  BeginProcess(module, ProcessMode::kIdentify);
  const ProcessLog fresh = module.logs.process;
  module.logs.SetCheckFlag(kZelCheckMoment, true);
  EXPECT_EQ(std::memcmp(&module.logs.process, &fresh, sizeof fresh), 0);

  Rate(1, 0);
  module.logs.DeliverLogs(module.host);
  module.logs.SetCheckFlag(kZelCheckMoment, true);
  // Delivery puts the log back to its state at the start of the run, so the flag again finds no
  // entry to change.
  EXPECT_EQ(std::memcmp(&module.logs.process, &fresh, sizeof fresh), 0);
  module.logs.DeliverLogs(module.host);
  ASSERT_EQ(delivered.size(), 4U);
  EXPECT_EQ(delivered[0][0], '\0');
  EXPECT_EQ(delivered[2][0], 'V');
  EXPECT_EQ(delivered[3].substr(0, 2), "VI");
}

TEST_F(Logs, TheSegmentLimitItselfPasses) {
  Rate(1, 0);
  EXPECT_TRUE(module.logs.RecordSegmentCount(111, 110));
  EXPECT_EQ(module.logs.CurrentEntry().checkFlags, 0x20);
  // Rating the same entry again clears the bit that 111 had set.
  EXPECT_FALSE(module.logs.RecordSegmentCount(110, 110));
  EXPECT_EQ(module.logs.CurrentEntry().checkFlags, 0);
}

TEST_F(Logs, ATemplateIsDescribedInNoMoreEntriesThanItIsGiven) {
  MatchEngine& engine = *module.engine;
  const palm::Image image = palm::Render(palm::Palm(1), palm::RandomShot(1));
  BeginProcess(module, ProcessMode::kVerify);
  for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(engine.ProcessCapture({.image = ViewOf(image)}));
  const auto stream = engine.GetCaptureTemplate();
  ASSERT_TRUE(stream);

  std::array<TemplateLogEntry, 3> entries{};
  uint8_t count = 9;
  CopyTemplateRecordsToLog(engine, stream->first(3), entries, count);
  // A stream cut to three bytes leaves the count as it was.
  EXPECT_EQ(count, 9);
  CopyTemplateRecordsToLog(engine, *stream, std::span(entries).first(1), count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(entries[1].outline.pageType, 0);
  CopyTemplateRecordsToLog(engine, *stream, entries, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(entries[0].veins.pageType, 5);
  EXPECT_EQ(entries[0].veins.segmentCount, engine.GetRecordFeatureCount(*stream));
  const OutlineLogEntry& outline = entries[1].outline;
  EXPECT_EQ(outline.pageType, 2);
  const int boxArea = (outline.box[2] - outline.box[0]) * (outline.box[3] - outline.box[1]);
  // Accepts from half the box to all of it: a box of 200 by 300 allows 30000 to 60000.
  EXPECT_NEAR(outline.area, 0.75 * boxArea, 0.25 * boxArea) << "a palm fills most of its box";
}

}  // namespace
}  // namespace kel::test
