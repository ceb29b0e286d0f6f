/*
 * Takes palms from camera frames to stored templates and checks what the library leaves behind:
 * the blocks in the record, the status words, traces, events and logs. Some tests present captures
 * to an `Enrolment`, which runs the whole exchange. Others send the single commands with `Rate`
 * and `Send` to a `Record`, where the order matters: frames are rated first, command 261 then
 * takes the sample, and the record is rearmed before another capture. Blocks are compared by
 * content. Where input is refused, they are copied beforehand to show that the record has not
 * changed.
 */
#include "host/enrolment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "end_to_end/captures.h"
#include "end_to_end/enrolling.h"
#include "host/matching.h"
#include "host/probe.h"

namespace kel::test {
namespace {

using example::Capture;
using example::Enrolment;
using example::Record;

using Block = std::vector<uint8_t>;

class Enrolling : public EnrollingHost {
 protected:
  /// The frame that shows the hand at rest, and the two captures of a template.
  void RateThrice(const Capture& capture, Record& record) {
    // A failed assertion leaves only this helper, not the test that called it, so the test runs on
    // with fewer frames rated.
    for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(Rate(capture, record), kZelOk);
  }

  const palm::Palm hand{1};
};

TEST_F(Enrolling, KeepsThreeSamplesAndReportsEveryStep) {
  {
    Enrolment enrolment(host);
    // The record may hold its blocks in another order than they came in, so each is noted when it
    // first appears. Its index here is then its serial number. With serials 2 0 1 in the log, the
    // first kept block must be the one that the third capture added.
    std::vector<Block> bySerial;
    for (const Capture& capture : CapturesOf(hand, 1, 3)) {
      EXPECT_FALSE(enrolment.Finished());
      enrolment.Present(capture);
      EXPECT_EQ(StatusOf(enrolment.Samples()), (StatusWords{1, 1, 0}));
      for (const Block& block : CopyBlocks(enrolment.Samples())) {
        if (std::ranges::count(bySerial, block) == 0) bySerial.push_back(block);
      }
    }
    ASSERT_TRUE(enrolment.Finished());
    ASSERT_EQ(bySerial.size(), 3U);

    // Copied before the templates are made, to show that the plain shape stores the kept samples
    // byte for byte and in the same order.
    const std::vector<Block> kept = CopyBlocks(enrolment.Samples());
    const example::EnrolledPalm enrolled = enrolment.MakeTemplates();
    EXPECT_EQ(CopyBlocks(enrolled.templates), kept);
    EXPECT_EQ(enrolled.descriptors.Get(), nullptr);

    ZelMatch_ProcessSub(host, kZelCommandDeliverLogs, nullptr, nullptr, nullptr);
    const EnrolmentLog& log = host.matchLogs.at(0).enrolment;
    std::string selection = "L:29764:";
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(kept[i], bySerial.at(log.keptSerials[i]));
      selection += " " + std::to_string(log.keptSerials[i]);
      EXPECT_EQ(log.entryCounts[i], 2);
      // Each kept sample has two entries side by side, veins first and outline second: sample 1
      // has entries 2 and 3.
      EXPECT_EQ(log.entries[2 * i].veins.pageType, 5);
      EXPECT_EQ(log.entries[2 * i + 1].outline.pageType, 2);
    }
    EXPECT_EQ(host.traces.back(), selection + "\n");
  }

  // Two traces for each of the three frames, then one more. The numbers 2, 16 and 0 return below
  // as the values of the events.
  const std::vector<std::string> firstSample{"L:04562\n", "L:04622 , 2\n", "L:04562\n",  "L:04622 , 16\n",
                                             "L:04562\n", "L:04622 , 0\n", "L:33392:0\n"};
  EXPECT_EQ(std::vector(host.traces.begin(), host.traces.begin() + 7), firstSample);
  EXPECT_EQ(std::string_view(host.matchLogs[0].tag, 2), "VR");

  const ProcessLog& log = host.processLogs.at(0);
  EXPECT_EQ(std::string_view(log.tag, 2), "VP");
  EXPECT_EQ(log.abortMark, 0);
  ASSERT_EQ(log.captureCount, 9);
  ASSERT_EQ(host.events.size(), 9U);
  // Three captures of three frames make nine entries, and `i % 3` is the frame within its capture.
  // Entry 4 is the middle frame of the second capture: value 16, guidance 0x90 and 255 for the
  // best capture. Only the last frame of a capture names a best one.
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(host.events[i].event, 3U);
    EXPECT_EQ(host.events[i].value, (std::array{2, 16, 0}[i % 3]));
    EXPECT_EQ(log.history[i].guidance, (std::array{0x70, 0x90, 1}[i % 3]));
    EXPECT_EQ(log.history[i].bestCapture, i % 3 == 2 ? 0 : 255);
  }
}

TEST_F(Enrolling, DropsAForeignCapture) {
  Enrolment enrolment(host);
  enrolment.Present(CaptureOf(hand, 1));
  enrolment.Present(CaptureOf(hand, 2));
  const std::vector<Block> before = CopyBlocks(enrolment.Samples());
  enrolment.Present(CaptureOf(palm::Palm(2), 3));
  EXPECT_EQ(CopyBlocks(enrolment.Samples()), before);
  EXPECT_TRUE(host.traces.back().starts_with("L:12015 , -0.")) << host.traces.back();
  EXPECT_FALSE(enrolment.Finished());

  enrolment.Present(CaptureOf(hand, 4));
  EXPECT_TRUE(enrolment.Finished());
  // Cuts off the eight characters of "L:29764:" and sorts the rest, so the order of selection does
  // not matter. The line break sorts before the spaces, and those before the digits. Serial 2 is
  // absent: the dropped capture used up its number, and the next one became 3.
  std::string serials = host.traces.back().substr(8);
  std::ranges::sort(serials);
  EXPECT_EQ(serials, "\n   013");
}

/// Presents the captures until the enrolment is finished, and shapes its samples for storing.
example::EnrolledPalm EnrolFinished(Enrolment& enrolment, std::span<const Capture> captures) {
  for (const Capture& capture : captures) {
    // Checked before each capture, so that captures left over once the enrolment is finished are
    // not presented.
    if (enrolment.Finished()) break;
    enrolment.Present(capture);
  }
  EXPECT_TRUE(enrolment.Finished());
  return enrolment.MakeTemplates();
}

// Every later sample is dropped against a first one of another palm. The host starts over once two have been,
// and then enrols the palm as if the foreign shot had never been, in every shape of what is stored: nothing
// of it is stored under this palm.
TEST_F(Enrolling, StartsOverWhenTheFirstSampleMatchesNoneOfTheNext) {
  const palm::Palm other(2);
  const auto own = CapturesOf(hand, 1, 5);
  const struct {
    const char* shape;
    uint32_t mode;
    uint32_t packing;
    uint32_t templates;
  } shapes[] = {{"plain", kZelEnrolModePlain, 0, 3},
                {"two plain templates", kZelEnrolModePlain, 0, 2},
                {"packed", kZelEnrolModePlain, 1, 3},
                {"compact", kZelEnrolModeCompact, 0, 3},
                {"reduced", kZelEnrolModeReduced, 0, 3}};
  for (const auto& s : shapes) {
    SCOPED_TRACE(s.shape);
    // Flags outlast an enrolment, so every shape sets all three and inherits nothing from the one
    // before.
    ZelMatch_SetFlags(host, kZelFlagEnrolMode, s.mode);
    ZelMatch_SetFlags(host, kZelFlagCompactPacking, s.packing);
    ZelMatch_SetFlags(host, kZelFlagTemplatesPerEnrolment, s.templates);
    // Declared outside the block so that the templates outlive their enrolment, which ends before
    // the comparison enrolment starts on the same host.
    std::optional<example::EnrolledPalm> enrolled;
    {
      Enrolment enrolment(host);
      enrolment.Present(CaptureOf(other, 1));
      const std::vector<Block> foreign = CopyBlocks(enrolment.Samples());
      ASSERT_EQ(foreign.size(), 1U);
      for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(enrolment.StartsOver(), 0U);
        // The status speaks for the capture, not for its sample: it reads accepted although the
        // sample is dropped.
        EXPECT_EQ(enrolment.Present(own[i]).type, kZelStatusAccepted);
      }
      EXPECT_EQ(enrolment.StartsOver(), 1U);
      EXPECT_TRUE(enrolment.Samples().Blocks().empty());
      EXPECT_FALSE(enrolment.Finished());
      // Two of the five captures are spent, so a shape that stores three templates has none to
      // spare.
      enrolled.emplace(EnrolFinished(enrolment, std::span(own).subspan(2)));
      EXPECT_EQ(enrolment.StartsOver(), 1U);
      for (const Block& block : CopyBlocks(enrolment.Samples())) EXPECT_NE(block, foreign.at(0));
    }
    Enrolment fresh(host);
    const example::EnrolledPalm alone = EnrolFinished(fresh, std::span(own).subspan(2));
    EXPECT_EQ(fresh.StartsOver(), 0U);
    // The comparison enrolment saw the same three captures and no foreign one, so any trace of the
    // foreign shot would show as a difference.
    EXPECT_EQ(CopyBlocks(enrolled->templates), CopyBlocks(alone.templates));
    EXPECT_EQ(CopyBlocks(enrolled->descriptors), CopyBlocks(alone.descriptors));
    if (s.mode != kZelEnrolModePlain || s.packing != 0) continue;

    const example::Run run(host, kZelProcessVerify);
    for (const auto& [shown, owner] : {std::pair{&hand, true}, std::pair{&other, false}}) {
      const Record probe = example::ProcessProbe(host, CaptureOf(*shown, 9));
      // Without this, a rejected probe could pass for the expected mismatch of the other palm.
      ASSERT_TRUE(probe.Accepted());
      EXPECT_EQ(example::Verify(host, probe, enrolled->templates).matched, owner);
    }
  }
}

TEST_F(Enrolling, DoesEverythingInOneCallWhenAsked) {
  const auto captures = CapturesOf(hand, 1, 3);
  const auto byCommands = example::Enrol(host, captures);
  ZelMatch_SetFlags(host, kZelFlagHostCompletesCapture, 0);
  const auto inOneCall = example::Enrol(host, captures);
  ASSERT_TRUE(byCommands && inOneCall);
  EXPECT_EQ(CopyBlocks(*inOneCall), CopyBlocks(*byCommands));
}

TEST_F(Enrolling, TakesATemplateOnlyOnceAndOnlyWhenItIsMade) {
  const example::Run run(host, kZelProcessEnrol);
  const Capture capture = CaptureOf(hand, 1);
  Record record(host);
  Rate(capture, record);
  Rate(capture, record);
  EXPECT_EQ(StatusOf(record), (StatusWords{2, 0x90, 0x100}));
  // Sent after two frames, the command reports success but takes nothing, and the third frame does
  // not make up for it. The return code therefore proves nothing here; the blocks have to be
  // counted.
  EXPECT_EQ(Send(261, capture, record), kZelOk);
  Rate(capture, record);
  EXPECT_TRUE(record.Blocks().empty());

  for (int i = 0; i < 3; ++i) EXPECT_EQ(Send(261, capture, record), kZelOk);
  EXPECT_EQ(record.Blocks().size(), 1U);
  Rate(capture, record);
  EXPECT_EQ(StatusOf(record), (StatusWords{2, 0, 0x200}));
  // The fourth frame came after the template was taken and raised no event.
  EXPECT_EQ(host.events.size(), 3U);
}

TEST_F(Enrolling, ARejectedCaptureLeavesNothingBehind) {
  const auto expected = example::Enrol(host, CapturesOf(hand, 1, 3));
  const example::Run run(host, kZelProcessEnrol);
  const Capture foreign = CaptureOf(palm::Palm(2), 1);
  Record record(host);
  RateThrice(foreign, record);
  EXPECT_EQ(Send(262, foreign, record), kZelOk);
  EXPECT_EQ(StatusOf(record), (StatusWords{2, 0xA0, 0x200}));
  Send(261, foreign, record);
  EXPECT_TRUE(record.Blocks().empty());

  const Capture capture = CaptureOf(hand, 1);
  ZelMatch_ProcessSub(host, kZelCommandRearmRecord, record.Output(), nullptr, nullptr);
  RateThrice(capture, record);
  Send(261, capture, record);
  // The enrolment chooses the order of its blocks, so the sample may be any one of them, but it
  // must be there exactly once, unmarked by the foreign capture.
  EXPECT_EQ(std::ranges::count(CopyBlocks(expected.value()), CopyBlocks(record).at(0)), 1);
}

TEST_F(Enrolling, RefusesASampleBeyondItsRoomAndKeepsTheRecord) {
  host.SetParameter(kZelParamAcceptanceScore, 1.0);
  Enrolment enrolment(host);
  // Five samples fill the room: the three to keep and two more to choose among.
  for (const Capture& capture : CapturesOf(hand, 1, 5)) enrolment.Present(capture);
  ASSERT_TRUE(enrolment.Hopeless());
  EXPECT_FALSE(enrolment.Finished());

  const std::vector<Block> before = CopyBlocks(enrolment.Samples());
  try {
    enrolment.Present(CaptureOf(hand, 6));
    // Does not end the test, so the record is still compared below.
    ADD_FAILURE() << "a sixth sample was taken";
  } catch (const example::Error& error) {
    EXPECT_EQ(error.Code(), 10U);
  }
  EXPECT_EQ(CopyBlocks(enrolment.Samples()), before);
}

// A record holds twenty samples at most. With 18 templates that leaves the two more to choose among; from 19
// on the record is full first, and a 21st sample is refused as one that no record holds. Either way the
// record is kept as it was, and a host gives up once it holds twenty, not before.
TEST_F(Enrolling, HoldsTwentySamplesAtMostWhateverItKeeps) {
  host.SetParameter(kZelParamAcceptanceScore, 1.0);  // No two samples agree, so none is chosen.
  // With this flag and the next, a single frame is enough for a sample.
  ZelMatch_SetFlags(host, kZelFlagCapturesPerTemplate, 1);
  ZelMatch_SetFlags(host, kZelFlagStabilityThreshold, 0xFFFFFFFF);
  const auto captures = CapturesOf(hand, 1, 30);
  // 18 and 2 make exactly 20, while 19 and 2 would need 21. For the largest value, adding 2 in 32
  // bits would wrap round to 1.
  for (const auto& [templates, refusal] :
       {std::pair{18U, kZelErrorProcessing}, {19U, kZelErrorArgument}, {0xFFFFFFFFU, kZelErrorArgument}}) {
    SCOPED_TRACE(templates);
    ZelMatch_SetFlags(host, kZelFlagTemplatesPerEnrolment, templates);
    Enrolment enrolment(host);
    // Counts the samples held, not the captures presented, because some may be dropped; thirty
    // captures leave ten to spare.
    for (auto capture = captures.begin(); enrolment.Samples().Blocks().size() < 20; ++capture) {
      ASSERT_NE(capture, captures.end()) << "too many samples dropped";
      ASSERT_FALSE(enrolment.Hopeless()) << enrolment.Samples().Blocks().size() << " samples";
      enrolment.Present(*capture);
    }
    EXPECT_FALSE(enrolment.Finished());
    EXPECT_TRUE(enrolment.Hopeless());

    const std::vector<Block> before = CopyBlocks(enrolment.Samples());
    try {
      enrolment.Present(captures.back());
      ADD_FAILURE() << "a 21st sample was taken";
    } catch (const example::Error& error) {
      EXPECT_EQ(error.Code(), refusal);
    }
    EXPECT_EQ(CopyBlocks(enrolment.Samples()), before);
  }
}

TEST_F(Enrolling, OneTemplateNeedsNoCrossMatch) {
  ZelMatch_SetFlags(host, kZelFlagTemplatesPerEnrolment, 1);
  EXPECT_EQ(example::Enrol(host, CapturesOf(hand, 1, 1)).value().Blocks().size(), 1U);
}

TEST_F(Enrolling, RendersTheRecordsOwnImage) {
  const example::Run run(host, kZelProcessEnrol);
  const Capture capture = CaptureOf(hand, 1);
  Record record(host);
  RateThrice(capture, record);

  std::vector<uint8_t> pixels(640 * 480);
  const uint32_t size = LLCGetBmpSize(640, 480);
  std::vector<uint8_t> expected(size);
  LLCCompensation2(pixels.data(), capture.Fields().planes[kZelPlanePalm], 640, 480);
  LLCMakeBmp(expected.data(), size, pixels.data(), 640, 480, 8);

  std::vector<uint8_t> bitmap(size);
  ZelRecordStatus status{};
  uint32_t made = 0;
  // Only the record is passed, not the capture, so the picture has to come from what the record
  // itself holds.
  EXPECT_EQ(ZelMatch_GetBIRInfo2(host, record.Get(), size, bitmap.data(), &status, &made), kZelOk);
  EXPECT_EQ(made, 1U);
  EXPECT_TRUE(bitmap == expected);
}

TEST_F(Enrolling, AFailedEngineResetIsNotTraced) {
  // Clears what was traced earlier, so that an empty list speaks for this call alone.
  host.traces.clear();
  const RefusedAllocation refusal(1);
  EXPECT_EQ(ZelMatch_CreateTemplateSub(host, kZelEnrolResetEngine, nullptr, nullptr, nullptr), 10U);
  EXPECT_TRUE(host.traces.empty());
}

// The host's destructor finds what leaks.
TEST_F(Enrolling, ARefusedAllocationNeverLeavesAnUncomparedBlock) {
  ZelMatch_SetFlags(host, kZelFlagCapturesPerTemplate, 1);
  ZelMatch_SetFlags(host, kZelFlagStabilityThreshold, 0xFFFFFFFF);
  const Capture own = CaptureOf(hand, 1);
  const Capture foreign = CaptureOf(palm::Palm(2), 2);
  int failures = 0;
  // Refuses request 1, 3, 9, 27 and so on, until the number lies beyond what the call asks for and
  // nothing is refused. That last round shows the foreign sample dropped by the comparison itself.
  for (int64_t request = 1;; request *= 3) {
    const example::Run run(host, kZelProcessEnrol);
    Record record(host);
    Rate(own, record);
    Send(261, own, record);
    ZelMatch_ProcessSub(host, kZelCommandRearmRecord, record.Output(), nullptr, nullptr);
    ZelMatch_CreateTemplateSub(host, kZelEnrolResetEngine, nullptr, nullptr, nullptr);
    Rate(foreign, record);
    // If the foreign capture were not accepted, there would be no sample to store and the count
    // below would prove nothing.
    ASSERT_TRUE(record.Accepted());

    // Made only now, so that the requests of the preparation are not counted.
    const RefusedAllocation refusal(request);
    failures += Send(261, foreign, record) != kZelOk;
    // One block is the palm's own. A second would be the foreign sample, stored although its
    // comparison had failed.
    EXPECT_EQ(record.Blocks().size(), 1U);
    if (!refusal.Happened()) break;
  }
  EXPECT_GT(failures, 1);
}

}  // namespace
}  // namespace kel::test
