// A `BIR` that the host copied from a record of the companion library (`BIR copy = *record;`) holds the
// record's data without its handle. The module takes it for the record itself, so that handing it on costs
// the record nothing; where a call would reallocate the data through it, and leave the record pointing at
// freed memory, the copy is refused before anything changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "end_to_end/captures.h"
#include "end_to_end/comparisons.h"
#include "end_to_end/enrolling.h"
#include "host/probe.h"
#include "host/session.h"

namespace kel::test {
namespace {

using example::Capture;
using example::Record;

using Bytes = std::vector<uint8_t>;

bool Holds(const BIR& record, const Bytes& data) {
  return record.length == kZelBirHeaderSize + data.size() &&
         std::ranges::equal(std::span(record.data, data.size()), data);
}

/// What a host can read of a record.
struct Reading {
  StatusWords status{};
  uint32_t usable = 0;
  ZelRecordImage image{};
  StatusWords renderedStatus{};
  uint32_t bitmapMade = 0;
  Bytes bitmap;

  bool operator==(const Reading& other) const {
    return status == other.status && usable == other.usable && image.width == other.image.width &&
           image.height == other.image.height && image.pixels == other.image.pixels &&
           renderedStatus == other.renderedStatus && bitmapMade == other.bitmapMade && bitmap == other.bitmap;
  }
};

class CopiedRecords : public EnrollingHost {
 protected:
  /// Every item of `ZelMatch_GetBIRInfo`, and the status and bitmap of `ZelMatch_GetBIRInfo2`.
  Reading Read(BIR& record) {
    Reading reading;
    ZelRecordStatus status{kRubbish, kRubbish, kRubbish};
    EXPECT_EQ(ZelMatch_GetBIRInfo(host, kZelInfoStatus, &record, &status, nullptr), kZelOk);
    reading.status = {status.type, status.guidance, status.action};
    EXPECT_EQ(ZelMatch_GetBIRInfo(host, kZelInfoUsableSamples, &record, &reading.usable, nullptr), kZelOk);
    EXPECT_EQ(ZelMatch_GetBIRInfo(host, kZelInfoImage, &record, &reading.image, nullptr), kZelOk);
    reading.bitmap.assign(LLCGetBmpSize(example::kCaptureWidth, example::kCaptureHeight), 0);
    ZelRecordStatus rendered{kRubbish, kRubbish, kRubbish};
    EXPECT_EQ(ZelMatch_GetBIRInfo2(host, &record, static_cast<uint32_t>(reading.bitmap.size()),
                                   reading.bitmap.data(), &rendered, &reading.bitmapMade),
              kZelOk);
    reading.renderedStatus = {rendered.type, rendered.guidance, rendered.action};
    return reading;
  }

  Record MakeTemplates(BIR& samples) {
    BIR* templates = nullptr;
    EXPECT_EQ(ZelMatch_CreateTemplateSub(host, kZelEnrolMakeTemplates, &samples, &templates, nullptr),
              kZelOk);
    return Record(host, templates);
  }

  const palm::Palm hand{1};
  const std::vector<Capture> captures = CapturesOf(hand, 1, 3);
};

// Read through a copy after every frame, the run's record answers as itself, and the run goes on: three
// samples, and the same templates as a run in which nobody looked.
TEST_F(CopiedRecords, ReadingACopyOfTheRunsRecordCostsTheRunNothing) {
  Bytes samplesAlone;
  Bytes templatesAlone;
  for (const bool reading : {false, true}) {
    SCOPED_TRACE(reading ? "read through copies" : "alone");
    const example::Run run(host, kZelProcessEnrol);
    Record samples(host);
    uint32_t bitmaps = 0;
    const auto readCopy = [&] {
      if (!reading) return;
      BIR copy = *samples.Get();
      const Reading ofCopy = Read(copy);
      EXPECT_TRUE(ofCopy == Read(*samples.Get()));
      EXPECT_EQ(ofCopy.status, StatusOf(samples));
      bitmaps += ofCopy.bitmapMade;
    };
    for (const Capture& capture : captures) ASSERT_EQ(Present(capture, samples, readCopy), kZelOk);
    EXPECT_EQ(bitmaps > 0, reading) << "an accepted capture shows its image";
    BIR copy = *samples.Get();
    EXPECT_EQ(Read(copy).usable, 3U);
    EXPECT_EQ(samples.Blocks().size(), 3U);
    const Record templates = MakeTemplates(copy);
    EXPECT_EQ(templates.Blocks().size(), 3U);
    EXPECT_EQ(CopyData(templates), CopyData(MakeTemplates(*samples.Get())));
    if (!reading) {
      samplesAlone = CopyData(samples);
      templatesAlone = CopyData(templates);
    }
    EXPECT_EQ(CopyData(samples), samplesAlone);
    EXPECT_EQ(CopyData(templates), templatesAlone);
  }
}

/// What an enrolment run has made of its record.
struct RunOutcome {
  std::vector<uint32_t> codes;  ///< Of the role, and of each presentation.
  StatusWords status{};
  uint32_t usable = 0;
  Bytes data;
  bool operator==(const RunOutcome&) const = default;
};

// A copy handed in any other role that takes a record by its `BIR`, while the second sample is accepted, does
// what the record itself does there, and the run goes on as it would.
TEST_F(CopiedRecords, ACopyOfTheRunsRecordActsAsTheRecord) {
  BIR* ownRecord = nullptr;
  const std::pair<const char*, std::function<uint32_t(BIR&, const Capture&)>> roles[] = {
      {"rated",
       [&](BIR& record, const Capture& capture) {
         const InputBIR captureInput = capture.Input();
         const InputBIR samples{kZelInputRecord, &record};
         BIRHandle handle = kRubbish;
         const uint32_t code = ZelMatch_CreateTemplate(host, &captureInput, &samples, &handle);
         EXPECT_EQ(handle, code == kZelOk ? Zel_GetHandleFromBIR(ownRecord) : kRubbish);
         return code;
       }},
      {"rejected",
       [&](BIR& record, const Capture& capture) {
         InputBIR captureInput = capture.Input();
         InputBIR samples{kZelInputRecord, &record};
         return ZelMatch_CreateTemplateSub(host, kZelEnrolRejectCapture, &captureInput, &samples, nullptr);
       }},
      {"raw captures released",
       [&](BIR& record, const Capture&) {
         return ZelMatch_ProcessSub(host, kZelCommandReleaseRawCaptures, &record, nullptr, nullptr);
       }},
      {"first sample read",
       [&](BIR& record, const Capture&) {
         uint32_t size = 0;
         const uint8_t* bytes = nullptr;
         const uint32_t code =
             ZelMatch_CreateTemplateSub(host, kZelEnrolGetFirstSample, &record, &size, &bytes);
         // After the header, and the id and size of the one block.
         EXPECT_EQ(bytes, code == kZelOk ? record.data + 8 + 6 : nullptr);
         return code;
       }},
      {"templates made",
       [&](BIR& record, const Capture&) {
         BIR* templates = nullptr;
         const uint32_t code =
             ZelMatch_CreateTemplateSub(host, kZelEnrolMakeTemplates, &record, &templates, nullptr);
         const Record made(host, templates);
         return code;
       }},
  };
  for (const auto& [role, give] : roles) {
    RunOutcome outcomes[2];
    for (const bool copied : {false, true}) {
      SCOPED_TRACE(testing::Message() << role << (copied ? " through a copy" : " as itself"));
      RunOutcome& outcome = outcomes[copied ? 1 : 0];
      const example::Run run(host, kZelProcessEnrol);
      Record samples(host);
      bool handed = false;
      for (const Capture& capture : captures) {
        const auto handOnce = [&] {
          if (handed || !samples.Accepted() || samples.Blocks().size() != 1) return;
          handed = true;
          ownRecord = samples.Get();
          BIR copy = *ownRecord;
          outcome.codes.push_back(give(copied ? copy : *samples.Get(), capture));
        };
        outcome.codes.push_back(Present(capture, samples, handOnce));
      }
      EXPECT_TRUE(handed);
      outcome.status = StatusOf(samples);
      BIR copy = *samples.Get();
      outcome.usable = Read(copy).usable;
      outcome.data = CopyData(samples);
    }
    EXPECT_EQ(outcomes[1], outcomes[0]) << role;
    EXPECT_EQ(outcomes[0].codes, std::vector<uint32_t>(4, kZelOk)) << role;
  }
}

// Adding a sample reallocates the record's data, which through a copy would leave the record with freed data:
// so a copy is refused where the call would add one, and the record stays as it was.
TEST_F(CopiedRecords, ACopyIsRefusedWhereASampleWouldBeAddedThroughIt) {
  for (const uint32_t hostCompletes : {1U, 0U}) {
    SCOPED_TRACE(hostCompletes != 0 ? "completed by the host" : "completed by the call");
    ZelMatch_SetFlags(host, kZelFlagHostCompletesCapture, hostCompletes);
    Bytes alone;
    for (const bool offering : {false, true}) {
      const example::Run run(host, kZelProcessEnrol);
      Record samples(host);
      for (const Capture& capture : captures) {
        const auto offerCopy = [&] {
          if (!offering) return;
          BIR copy = *samples.Get();
          const Bytes data(copy.data, copy.data + (copy.length - kZelBirHeaderSize));
          const StatusWords status = StatusOf(samples);
          InputBIR captureInput = capture.Input();
          InputBIR copyInput{kZelInputRecord, &copy};
          EXPECT_EQ(hostCompletes != 0 ? ZelMatch_CreateTemplateSub(host, kZelEnrolCompleteCapture,
                                                                    &captureInput, &copyInput, nullptr)
                                       : ZelMatch_CreateTemplate(host, &captureInput, &copyInput, nullptr),
                    kZelErrorArgument);
          EXPECT_EQ(copy.data, samples.Get()->data);
          EXPECT_TRUE(Holds(*samples.Get(), data));
          EXPECT_EQ(StatusOf(samples), status);
        };
        ASSERT_EQ(Present(capture, samples, offerCopy), kZelOk);
      }
      EXPECT_EQ(samples.Blocks().size(), 3U);
      if (!offering) alone = CopyData(samples);
      EXPECT_EQ(CopyData(samples), alone);
    }
  }
}

// A copy of a probe, compared or searched with, leaves the probe its status and its image.
TEST_F(CopiedRecords, ACopyOfAProbeLeavesTheProbeWhatItShows) {
  const example::Run run(host, kZelProcessVerify);
  const Record probe = example::ProcessProbe(host, captures[0]);
  ASSERT_TRUE(probe.Accepted());
  const Record enrolled = Record::FromData(host, probe.Data());
  const Reading shown = Read(*probe.Get());
  ASSERT_EQ(shown.bitmapMade, 1U);
  const uint32_t level = 2;
  const std::pair<const char*, std::function<void(const InputBIR&)>> roles[] = {
      {"verified",
       [&](const InputBIR& copy) {
         const VerifyAnswer answer = VerifyRecords(host, copy, enrolled.Input());
         EXPECT_EQ(answer.code, kZelOk);
         EXPECT_EQ(answer.matched, 1U);
       }},
      {"identified", [&](const InputBIR& copy) {
         BIR* const gallery[] = {enrolled.Get()};
         const CandidateSet set{.count = 1, .records = gallery};
         const InputCandidates candidates{.form = 0, .set = &set};
         MatchOutcome outcome{};
         MatchOutcome* const outcomes[] = {&outcome};
         uint32_t count = kRubbish;
         uint32_t hit = kRubbish;
         EXPECT_EQ(ZelMatch_IdentifyMatch(host, &level, nullptr, nullptr, &copy, &candidates, 0, 0, 1, &count,
                                          nullptr, &hit, outcomes, 0, nullptr, nullptr),
                   kZelOk);
         EXPECT_EQ(count, 1U);
       }}};
  for (const auto& [role, give] : roles) {
    BIR copy = *probe.Get();
    give({kZelInputRecord, &copy});
    EXPECT_TRUE(Read(*probe.Get()) == shown) << role;
  }
}

// A copy of an enrolled record is scored as the record: as the record that a probe is verified against, and
// as a candidate beside the record itself in one search, where the palm of another hand is compared with
// both.
TEST_F(CopiedRecords, ACopyOfAnEnrolledRecordIsScoredAsTheRecord) {
  const example::Run run(host, kZelProcessVerify);
  const Record enrolled = Record::FromData(host, example::ProcessProbe(host, captures[0]).Data());
  const Record same = example::ProcessProbe(host, captures[1]);
  const Record other = example::ProcessProbe(host, CapturesOf(palm::Palm{2}, 1, 1).front());
  ASSERT_TRUE(same.Accepted() && other.Accepted());
  const auto verify = [&](const BIR& record) {
    const VerifyAnswer answer = VerifyRecords(host, same.Input(), {kZelInputRecord, &record});
    EXPECT_EQ(answer.code, kZelOk);
    EXPECT_EQ(answer.outcome.valid, 1U);
    return std::pair(answer.matched, answer.outcome.similarity);
  };
  const auto ofRecord = verify(*enrolled.Get());
  EXPECT_EQ(ofRecord.first, 1U);
  BIR copy = *enrolled.Get();
  EXPECT_EQ(verify(copy), ofRecord);

  BIR* const gallery[] = {&copy, enrolled.Get()};
  const CandidateSet set{.count = 2, .records = gallery};
  const InputCandidates candidates{.form = 0, .set = &set};
  const InputBIR probeInput = other.Input();
  MatchOutcome outcomes[2]{};
  MatchOutcome* const outcomePointers[] = {&outcomes[0], &outcomes[1]};
  const uint32_t level = 2;
  uint32_t count = kRubbish;
  uint32_t hit = kRubbish;
  ASSERT_EQ(ZelMatch_IdentifyMatch(host, &level, nullptr, nullptr, &probeInput, &candidates, 0, 0, 1, &count,
                                   nullptr, &hit, outcomePointers, 0, nullptr, nullptr),
            kZelOk);
  EXPECT_EQ(count, 0U) << "another hand";
  EXPECT_EQ(outcomes[0].valid, 1U);
  EXPECT_EQ(outcomes[1].valid, 1U);
  EXPECT_EQ(outcomes[0].similarity, outcomes[1].similarity);
}

// A copy whose record is gone, or whose record's data the host has moved, is met as a record of its own.
// The run refuses it as another record, and it shows nothing of what the module kept.
TEST_F(CopiedRecords, AStaleCopyIsAnotherRecord) {
  const std::pair<const char*, std::function<void(Record&)>> ends[] = {
      {"record freed",
       [](Record& samples) {
         samples.Get()->data = nullptr;  // The copy keeps the data; the companion library frees the rest.
         Zel_FreeBIR(samples.Handle());
       }},
      {"data moved", [](Record& samples) {
         BIR& record = *samples.Get();
         const size_t size = record.length - kZelBirHeaderSize;
         auto* moved = static_cast<uint8_t*>(LLCMAlloc(size));
         std::memcpy(moved, record.data, size);
         record.data = moved;
       }}};
  for (const auto& [end, apply] : ends) {
    SCOPED_TRACE(end);
    const example::Run run(host, kZelProcessEnrol);
    Record samples(host);
    ASSERT_EQ(Present(captures[0], samples, [] {}), kZelOk);
    ASSERT_EQ(samples.Blocks().size(), 1U);
    BIR copy = *samples.Get();
    const Bytes data(copy.data, copy.data + (copy.length - kZelBirHeaderSize));
    apply(samples);

    const Reading reading = Read(copy);
    EXPECT_EQ(reading.status, (StatusWords{kZelStatusNotRated, kZelGuidanceNone, kZelActionNone}));
    EXPECT_EQ(reading.image.pixels, nullptr);
    host.traces.clear();
    InputBIR captureInput = captures[1].Input();
    InputBIR copyInput{kZelInputRecord, &copy};
    EXPECT_EQ(ZelMatch_CreateTemplate(host, &captureInput, &copyInput, nullptr), kZelErrorArgument);
    ASSERT_FALSE(host.traces.empty());
    EXPECT_TRUE(host.traces.front().ends_with(" , this run enrols another record\n")) << host.traces.front();
    EXPECT_TRUE(Holds(copy, data));
    LLCSafeFree(copy.data);
  }
}

}  // namespace
}  // namespace kel::test
