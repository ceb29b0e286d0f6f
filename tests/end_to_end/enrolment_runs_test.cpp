// An enrolment run makes the samples of one palm, for one record. Nothing that the engine has made of one
// palm may reach, or count for, the record of another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "end_to_end/captures.h"
#include "end_to_end/enrolling.h"
#include "host/matching.h"
#include "host/probe.h"
#include "host/session.h"

namespace kel::test {
namespace {

using example::Capture;
using example::Record;

using Block = std::vector<uint8_t>;

class EnrolmentRun : public EnrollingHost {
 protected:
  void Enrol(const palm::Palm& hand, Record& record) {
    for (const Capture& capture : CapturesOf(hand, 1, 3)) ASSERT_EQ(Present(capture, record), kZelOk);
    ASSERT_EQ(Usable(record), 3U);
  }

  uint32_t Usable(const Record& record) {
    uint32_t usable = 99;
    EXPECT_EQ(ZelMatch_GetBIRInfo(host, kZelInfoUsableSamples, record.Get(), &usable, nullptr), kZelOk);
    return usable;
  }

  Record MakeTemplates(const Record& samples) {
    BIR* templates = nullptr;
    EXPECT_EQ(ZelMatch_CreateTemplateSub(host, kZelEnrolMakeTemplates, samples.Get(), &templates, nullptr),
              kZelOk);
    return Record(host, templates);
  }

  bool Traced(const std::string& text) const { return std::ranges::count(host.traces, text) == 1; }

  const palm::Palm handA{1};
  const palm::Palm handB{2};
};

bool Contains(const Block& data, const Block& block) { return !std::ranges::search(data, block).empty(); }

TEST_F(EnrolmentRun, RefusesASecondRecordAndEachPalmMatchesOnlyItsOwn) {
  Record a(host);
  Record b(host);
  {
    const example::Run run(host, kZelProcessEnrol);
    Enrol(handA, a);
    const Capture capture = CaptureOf(handB, 1);
    for (const bool resetFirst : {false, true}) {
      SCOPED_TRACE(resetFirst);
      if (resetFirst) ZelMatch_CreateTemplateSub(host, kZelEnrolResetEngine, nullptr, nullptr, nullptr);
      host.traces.clear();
      EXPECT_EQ(Rate(capture, b), kZelErrorArgument);
      EXPECT_EQ(b.Handle(), 0U);
      ASSERT_FALSE(host.traces.empty());
      EXPECT_TRUE(host.traces.front().ends_with(" , this run enrols another record\n"))
          << host.traces.front();
      EXPECT_EQ(Usable(a), 3U);
      EXPECT_EQ(a.Blocks().size(), 3U);
    }
  }
  {
    const example::Run run(host, kZelProcessEnrol);
    Enrol(handB, b);
  }

  const Record templates[] = {MakeTemplates(a), MakeTemplates(b)};
  const palm::Palm* hands[] = {&handA, &handB};
  for (int palm = 0; palm < 2; ++palm) {
    for (const Block& block : CopyBlocks(templates[palm])) {
      EXPECT_FALSE(Contains(CopyData(templates[1 - palm]), block)) << "a template of palm " << palm;
    }
  }
  const example::Run run(host, kZelProcessVerify);
  for (int shown = 0; shown < 2; ++shown) {
    const Record probe = example::ProcessProbe(host, CaptureOf(*hands[shown], 9));
    ASSERT_TRUE(probe.Accepted());
    for (int enrolled = 0; enrolled < 2; ++enrolled) {
      const example::Verification verified = example::Verify(host, probe, templates[enrolled]);
      EXPECT_EQ(verified.matched, shown == enrolled)
          << shown << " against " << enrolled << ", score " << verified.score;
    }
  }
}

// Between the frames of A, B is offered on its own record, on a new one, and to both commands.
TEST_F(EnrolmentRun, InterleavedCapturesOfAnotherRecordChangeNothing) {
  Record b(host);
  Record alone(host);
  Record interleaved(host);
  {
    const example::Run run(host, kZelProcessEnrol);
    Enrol(handB, b);
  }
  {
    const example::Run run(host, kZelProcessEnrol);
    Enrol(handA, alone);
  }
  const Block storedB = CopyData(b);
  const auto captures = CapturesOf(handA, 1, 3);
  const Capture foreign = CaptureOf(handB, 4);
  const auto offerB = [&] {
    Record fresh(host);
    EXPECT_EQ(Rate(foreign, b), kZelErrorArgument);
    EXPECT_EQ(Rate(foreign, fresh), kZelErrorArgument);
    EXPECT_EQ(fresh.Handle(), 0U);
    EXPECT_EQ(Send(kZelEnrolCompleteCapture, foreign, b), kZelErrorArgument);
    EXPECT_EQ(Send(kZelEnrolRejectCapture, foreign, b), kZelErrorArgument);
  };

  const example::Run run(host, kZelProcessEnrol);
  for (const Capture& capture : captures) ASSERT_EQ(Present(capture, interleaved, offerB), kZelOk);
  EXPECT_EQ(Usable(interleaved), 3U);
  EXPECT_EQ(CopyBlocks(interleaved), CopyBlocks(alone));
  EXPECT_EQ(CopyData(b), storedB);
  EXPECT_EQ(Usable(b), 3U);
}

TEST_F(EnrolmentRun, CountsTheUsableSamplesOfEachRecordApart) {
  Record b(host);
  {
    const example::Run run(host, kZelProcessEnrol);
    Enrol(handB, b);
  }
  const example::Run run(host, kZelProcessEnrol);
  EXPECT_EQ(Usable(b), 3U);
  Record a(host);
  ASSERT_EQ(Present(CaptureOf(handA, 1), a), kZelOk);
  ASSERT_EQ(a.Blocks().size(), 1U);
  EXPECT_EQ(Usable(a), 1U);
  EXPECT_EQ(Usable(b), 3U);
  EXPECT_EQ(Usable(a), 1U);
}

// A host that went by a count kept from the lost samples would store a record without samples, or another
// palm's probe. With one template per enrolment, the probe alone would look like a finished record.
TEST_F(EnrolmentRun, TheRunsRecordCountsAfreshOnceItsSamplesAreGone) {
  const Capture probeOfB = CaptureOf(handB, 1);
  const std::pair<const char*, std::function<void(Record&)>> losses[] = {
      {"emptied",
       [&](Record& record) {
         ASSERT_EQ(ZelMatch_ProcessSub(host, kZelCommandEmptyRecord, record.Output(), nullptr, nullptr),
                   kZelOk);
       }},
      {"made a probe's output", [&](Record& record) {
         const InputBIR input = probeOfB.Input();
         for (int frame = 0; frame < 2; ++frame) {
           ASSERT_EQ(ZelMatch_Process(host, &input, record.Output()), kZelOk);
         }
         ASSERT_TRUE(record.Accepted());
       }}};
  for (const uint32_t templates : {3U, 1U}) {
    ZelMatch_SetFlags(host, kZelFlagTemplatesPerEnrolment, templates);
    for (const auto& [loss, lose] : losses) {
      SCOPED_TRACE(testing::Message() << loss << ", " << templates << " per enrolment");
      const example::Run run(host, kZelProcessEnrol);
      Record a(host);
      const auto captures = CapturesOf(handA, 1, 3);
      for (size_t i = 0; i < templates; ++i) ASSERT_EQ(Present(captures[i], a), kZelOk);
      ASSERT_EQ(Usable(a), templates);
      lose(a);
      // What the record holds, less the last sample, which counts only once it has been selected.
      const uint32_t held = static_cast<uint32_t>(a.Blocks().size());
      EXPECT_EQ(Usable(a), held < templates ? held : templates - 1);
      if (templates == 1) continue;
      ASSERT_EQ(Present(CaptureOf(handA, 4), a), kZelOk);
      EXPECT_EQ(Usable(a), a.Blocks().size());
    }
  }
}

// Five rendered samples of about 860 bytes do not fit the 4020 bytes of a plain record together, and four do.
// So the fifth, which agrees with the others, makes the record drop all but its first. The count of the run's
// record stays at the four that the host was told of: it tells how far the enrolment came, and only the block
// count what the record holds, of which templates would be made.
TEST_F(EnrolmentRun, TheRunsCountStaysWhenTheSamplesThatAgreeDoNotFit) {
  ZelMatch_SetFlags(host, kZelFlagTemplatesPerEnrolment, 5);
  const example::Run run(host, kZelProcessEnrol);
  Record a(host);
  const auto captures = CapturesOf(handA, 1, 6);
  for (uint32_t held = 1; held <= 4; ++held) {
    ASSERT_EQ(Present(captures[held - 1], a), kZelOk);
    ASSERT_EQ(a.Blocks().size(), held);
    EXPECT_EQ(Usable(a), held);
  }
  const Block first = CopyBlocks(a).at(0);
  ASSERT_EQ(Present(captures[4], a), kZelOk);
  ASSERT_EQ(CopyBlocks(a), std::vector<Block>{first}) << "the fifth sample fits with the others";
  EXPECT_EQ(Usable(a), 4U);
  EXPECT_EQ(CopyBlocks(MakeTemplates(a)), std::vector<Block>{first});
  ASSERT_EQ(Present(captures[5], a), kZelOk);
  EXPECT_EQ(a.Blocks().size(), 2U);
  EXPECT_EQ(Usable(a), 4U);
}

// Palm A's first sample is really of B, so A's own two are dropped against it. The record of A then holds one
// sample of B, from which templates can still be made: only the usable count tells the host. Without a
// sample, as when the host never completed a capture or emptied the record, there is nothing to make
// templates of.
TEST_F(EnrolmentRun, MakesTemplatesOfFewerSamplesThanAskedButRefusesNone) {
  Record a(host);
  {
    const example::Run run(host, kZelProcessEnrol);
    ASSERT_EQ(Present(CaptureOf(handB, 1), a), kZelOk);
    const Block sampleOfB = CopyBlocks(a).at(0);
    for (const Capture& capture : CapturesOf(handA, 1, 2)) {
      ASSERT_EQ(Present(capture, a), kZelOk);
      EXPECT_TRUE(a.Accepted());
    }
    EXPECT_EQ(CopyBlocks(a), std::vector<Block>{sampleOfB});
    EXPECT_EQ(Usable(a), 1U);
    EXPECT_EQ(CopyBlocks(MakeTemplates(a)), std::vector<Block>{sampleOfB});
    ASSERT_EQ(ZelMatch_ProcessSub(host, kZelCommandEmptyRecord, a.Output(), nullptr, nullptr), kZelOk);
  }
  Record rated(host);
  {
    const example::Run run(host, kZelProcessEnrol);
    const Capture capture = CaptureOf(handA, 3);
    for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(Rate(capture, rated), kZelOk);
    ASSERT_TRUE(rated.Accepted()) << "rated, but never completed";
  }

  // Refused in every shape of what is stored, before any of them is made.
  const std::pair<uint32_t, uint32_t> shapes[] = {
      {kZelEnrolModePlain, 0}, {kZelEnrolModePlain, 1}, {kZelEnrolModeCompact, 0}, {kZelEnrolModeReduced, 0}};
  for (const auto& [mode, packing] : shapes) {
    ZelMatch_SetFlags(host, kZelFlagEnrolMode, mode);
    ZelMatch_SetFlags(host, kZelFlagCompactPacking, packing);
    for (const Record* samples : {&a, &rated}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", packing " << packing
                                      << (samples == &a ? ", emptied" : ", never completed"));
      EXPECT_EQ(Usable(*samples), 0U);
      host.traces.clear();
      BIR* templates = nullptr;
      BIR* descriptors = nullptr;
      EXPECT_EQ(
          ZelMatch_CreateTemplateSub(host, kZelEnrolMakeTemplates, samples->Get(), &templates, &descriptors),
          kZelErrorArgument);
      EXPECT_EQ(templates, nullptr);
      EXPECT_EQ(descriptors, nullptr);
      const std::string first = host.traces.empty() ? std::string() : host.traces.front();
      EXPECT_TRUE(first.ends_with(" , the record holds no sample\n")) << first;
    }
  }
}

// A compact template of one sample is as large at every try: the later samples place its mask. A first sample
// that is too large for the card alone stays in the record, as every first does, but must not finish it, or
// the host would be told of a finished enrolment whose templates cannot be made. `ZelMatch_BeginProcess`
// refuses one template per compact enrolment, so here the flag changes after it, or no run begins at all.
TEST_F(EnrolmentRun, ACompactRecordThatTheRunFinishedCanBeMade) {
  const palm::Palm hand(2);
  const auto captures = CapturesOf(hand, 1, 10);
  ZelMatch_SetFlags(host, kZelFlagEnrolMode, kZelEnrolModeCompact);
  for (const bool begun : {false, true}) {
    SCOPED_TRACE(begun ? "begun with two templates" : "never begun");
    ZelMatch_SetFlags(host, kZelFlagTemplatesPerEnrolment, 2);
    std::optional<example::Run> run;
    if (begun) run.emplace(host, kZelProcessEnrol);
    ZelMatch_SetFlags(host, kZelFlagTemplatesPerEnrolment, 1);

    Record samples(host);
    auto capture = captures.begin();
    ASSERT_EQ(Present(*capture, samples), kZelOk);
    ASSERT_EQ(samples.Blocks().size(), 1U);
    {
      const Record first = Record::FromBlocks(host, samples.Blocks());
      BIR* templates = nullptr;
      ASSERT_EQ(ZelMatch_CreateTemplateSub(host, kZelEnrolMakeTemplates, first.Get(), &templates, nullptr),
                kZelErrorArgument)
          << "the first sample fits alone";
    }
    while (Usable(samples) == 0 && ++capture != captures.end()) ASSERT_EQ(Present(*capture, samples), kZelOk);
    ASSERT_EQ(Usable(samples), 1U);
    EXPECT_EQ(MakeTemplates(samples).Blocks().size(), 1U);
  }
}

// A call that fails before it has a record, or that makes one of its own which it does not hand out, must not
// take the run for that record: the palm's own record would then be refused. Nor may the engine keep what it
// made of a capture for a record that nobody receives: three frames of palm B would make a template, which
// would become the first sample of A's record, and every sample of A would be dropped against it.
TEST_F(EnrolmentRun, ACallWithoutTheHostsRecordLeavesTheRunUnclaimed) {
  const palm::Image image = palm::Render(handA);
  const Capture narrow(ZelCapture{.width = 0, .height = 480, .planes = {image.pixels.data()}});
  const Capture capture = CaptureOf(handA, 1);
  const Capture foreign = CaptureOf(handB, 1);
  InputBIR noRecord{kZelInputRecord, nullptr};
  std::vector<std::pair<std::string, std::function<uint32_t()>>> calls = {
      {"a capture of 0 x 480", [&] {
         Record none(host);
         const uint32_t code = Rate(narrow, none);
         EXPECT_EQ(none.Handle(), 0U);
         return code == kZelErrorArgument ? kZelOk : code;
       }}};
  for (const uint32_t hostCompletes : {1U, 0U}) {
    for (InputBIR* samples : {static_cast<InputBIR*>(nullptr), &noRecord}) {
      calls.emplace_back(std::string("a new record without an output") +
                             (samples ? ", naming no record" : ", null") +
                             (hostCompletes ? "" : ", completed by the call"),
                         [&, hostCompletes, samples] {
                           ZelMatch_SetFlags(host, kZelFlagHostCompletesCapture, hostCompletes);
                           const InputBIR input = foreign.Input();
                           host.events.clear();
                           uint32_t code = kZelOk;
                           for (int frame = 0; frame < 3 && code == kZelOk; ++frame) {
                             code = ZelMatch_CreateTemplate(host, &input, samples, nullptr);
                           }
                           // The hand is held still, so each frame after the first is rated: a capture
                           // taken (16), but always as the first of a template, so no template (0) is made
                           // of them.
                           std::vector<int32_t> verdicts;
                           for (const CallbackEvent& event : host.events) verdicts.push_back(event.value);
                           EXPECT_EQ(verdicts, (std::vector{2, 16, 16}));
                           ZelMatch_SetFlags(host, kZelFlagHostCompletesCapture, 1);
                           return code;
                         });
    }
  }
  for (const int32_t command : {kZelEnrolCompleteCapture, kZelEnrolRejectCapture}) {
    for (InputBIR* samples : {static_cast<InputBIR*>(nullptr), &noRecord}) {
      calls.emplace_back(std::to_string(command) + (samples ? " naming no record" : " with a null record"),
                         [&, command, samples] {
                           InputBIR input = capture.Input();
                           return ZelMatch_CreateTemplateSub(host, command, &input, samples, nullptr);
                         });
    }
  }
  std::vector<Block> alone;
  {
    const example::Run run(host, kZelProcessEnrol);
    Record a(host);
    Enrol(handA, a);
    alone = CopyBlocks(a);
  }
  for (const auto& [call, send] : calls) {
    SCOPED_TRACE(call);
    const example::Run run(host, kZelProcessEnrol);
    EXPECT_EQ(send(), kZelOk);
    Record a(host);
    Enrol(handA, a);
    EXPECT_EQ(CopyBlocks(a), alone);
  }
}

// With one capture to a template, each frame that is rated after the first makes one (0). For a new record
// that the host does not receive, the call throws it away as it rates: it succeeds, and A's samples are its
// own.
TEST_F(EnrolmentRun, ARatingWithoutTheHostsRecordDropsTheTemplateThatItMade) {
  ZelMatch_SetFlags(host, kZelFlagCapturesPerTemplate, 1);
  ZelMatch_SetFlags(host, kZelFlagHostCompletesCapture, 0);
  std::vector<Block> alone;
  for (const bool rateFirst : {false, true}) {
    SCOPED_TRACE(rateFirst ? "after three ratings of B" : "alone");
    const example::Run run(host, kZelProcessEnrol);
    if (rateFirst) {
      const Capture foreign = CaptureOf(handB, 1);
      const InputBIR input = foreign.Input();
      host.events.clear();
      for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(ZelMatch_CreateTemplate(host, &input, nullptr, nullptr), kZelOk) << frame;
      }
      std::vector<int32_t> verdicts;
      for (const CallbackEvent& event : host.events) verdicts.push_back(event.value);
      EXPECT_EQ(verdicts, (std::vector{2, 0, 0}));
    }
    Record a(host);
    Enrol(handA, a);
    if (!rateFirst) alone = CopyBlocks(a);
    EXPECT_EQ(CopyBlocks(a), alone);
  }
}

// A careless host frees the run's record with `Zel_FreeBIR`, and the next record that it makes gets the same
// address for its data, as the allocator of an optimised build hands it out at once. Here the host passes the
// data block on itself, so that the address is certain; the new record writes its own empty data into it.
TEST_F(EnrolmentRun, ARecordWhoseDataTakesTheAddressOfAFreedOnesIsNew) {
  const example::Run run(host, kZelProcessEnrol);
  Record a(host);
  Enrol(handA, a);
  BIR* const freed = a.Get();
  uint8_t* const data = std::exchange(freed->data, nullptr);
  const uint32_t length = freed->length;
  Zel_FreeBIR(a.Handle());

  const uint8_t emptyData[] = {'P', 0, 1, 0, 0xFF, 0xFF, 0, 0};  // As a little-endian host writes it.
  std::memcpy(data, emptyData, sizeof emptyData);
  BIR* made = nullptr;
  ASSERT_EQ(Zel_AllocEmptyBIR(&made), 0U);
  made->data = data;
  made->length = length;
  Record b(host, made);

  EXPECT_EQ(StatusOf(b), (StatusWords{0, 0, 0}));
  EXPECT_EQ(Usable(b), 0U);
  host.traces.clear();
  EXPECT_EQ(Rate(CaptureOf(handB, 1), b), kZelErrorArgument);
  ASSERT_FALSE(host.traces.empty());
  EXPECT_TRUE(host.traces.front().ends_with(" , this run enrols another record\n")) << host.traces.front();
  EXPECT_TRUE(b.Blocks().empty());
}

// Emptying starts the engine on a new template before it looks at the record, so a capture named in place of
// the record is refused only after that: the frame that the engine held is gone, and the next one counts as
// the first of a still hand. The capture itself stays whole.
TEST_F(EnrolmentRun, AnEmptiedCaptureIsRefusedOnceTheEngineHasStartedAfresh) {
  const Capture capture = CaptureOf(handA, 1);
  BIRHandle handle = capture.Handle();
  BIR* bir = nullptr;
  ASSERT_EQ(Zel_GetBIRFromHandle(handle, &bir), 0U);
  const Block data(bir->data, bir->data + (bir->length - kZelBirHeaderSize));
  for (const bool emptying : {false, true}) {
    SCOPED_TRACE(emptying ? "emptying the capture" : "alone");
    const example::Run run(host, kZelProcessEnrol);
    Record record(host);
    ASSERT_EQ(Rate(capture, record), kZelOk);
    ASSERT_EQ(record.Status().guidance, kZelGuidanceHoldStill);
    if (emptying) {
      EXPECT_EQ(ZelMatch_ProcessSub(host, kZelCommandEmptyRecord, &handle, nullptr, nullptr),
                kZelErrorArgument);
      EXPECT_TRUE(std::ranges::equal(std::span(bir->data, data.size()), data));
    }
    ASSERT_EQ(Rate(capture, record), kZelOk);
    EXPECT_EQ(record.Status().guidance == kZelGuidanceHoldStill, emptying);
  }
}

}  // namespace
}  // namespace kel::test
