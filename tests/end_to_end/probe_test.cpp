#include "host/probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "end_to_end/captures.h"
#include "end_to_end/host.h"
#include "host/session.h"

namespace kel::test {
namespace {

using example::Capture;
using example::ProcessProbe;
using example::Record;

class Probe : public testing::Test {
 protected:
  Probe() { ZelMatch_BeginProcess(host, kZelProcessVerify); }

  uint32_t Process(const Capture& capture, Record& output) {
    const InputBIR input = capture.Input();
    return ZelMatch_Process(host, &input, output.Output());
  }

  ZelRecordImage ImageOf(const Record& record) {
    ZelRecordImage image{};
    EXPECT_EQ(ZelMatch_GetBIRInfo(host, 68, record.Get(), &image, nullptr), kZelOk);
    return image;
  }

  /// Empty when none was made.
  std::vector<uint8_t> BitmapOf(const Record& record) {
    std::vector<uint8_t> bitmap(LLCGetBmpSize(640, 480));
    ZelRecordStatus status{};
    uint32_t made = 7;
    const auto capacity = static_cast<uint32_t>(bitmap.size());
    EXPECT_EQ(ZelMatch_GetBIRInfo2(host, record.Get(), capacity, bitmap.data(), &status, &made), kZelOk);
    EXPECT_EQ(status.guidance, record.Status().guidance);
    return made != 0 ? bitmap : std::vector<uint8_t>();
  }

  Host host;
  const palm::Palm hand{1};
};

TEST_F(Probe, NeedsTwoFramesAndLogsBoth) {
  const Capture capture = CaptureOf(hand, 1);
  const CaptBioDataPtrs fields = capture.Fields();
  *fields.valueA = 300;
  *fields.valueB = 7;
  fields.captureValues[0] = 55;
  Record probe(host);
  ASSERT_EQ(Process(capture, probe), kZelOk);
  EXPECT_EQ(StatusOf(probe), (StatusWords{2, 0x70, 0x100}));
  EXPECT_TRUE(probe.Blocks().empty());
  ASSERT_EQ(Process(capture, probe), kZelOk);
  EXPECT_EQ(StatusOf(probe), (StatusWords{1, 0, 0}));
  ASSERT_EQ(probe.Blocks().size(), 1U);
  EXPECT_EQ(probe.Blocks()[0][0], 'H');
  EXPECT_EQ(probe.Data().size(), 14 + probe.Blocks()[0].size());
  EXPECT_EQ(ZelMatch_GetFlags(host, 4), 300U);
  EXPECT_EQ(ZelMatch_GetFlags(host, 82), 2U);

  ASSERT_EQ(host.events.size(), 2U);
  EXPECT_EQ(host.events[0].event, 2U);
  EXPECT_EQ(host.events[0].value, 2);
  EXPECT_EQ(host.events[1].value, 0);

  ZelMatch_EndProcess(host);
  const ProcessLog& log = host.processLogs.at(0);
  EXPECT_EQ(std::string_view(log.tag, 2), "VP");
  EXPECT_EQ(log.abortMark, 1);
  EXPECT_EQ(log.captureCount, 2);
  EXPECT_GT(log.quality, 0);
  EXPECT_EQ(log.history[0].verdict, 2);
  EXPECT_EQ(log.history[0].guidance, 0x70);
  const HistoryEntry& entry = log.history[1];
  EXPECT_EQ(entry.statusType, 1);
  EXPECT_EQ(entry.captureValues[0], 55);
  EXPECT_EQ(entry.valueA, 255);
  EXPECT_EQ(entry.valueB, 7);
  EXPECT_GT(entry.cropBox[2], 100);
}

// A frame is rated only once the one before showed the hand in the same place; until then, "hold still".
TEST_F(Probe, RatesAStillHandFromItsSecondCall) {
  Record probe(host);
  // The calls with one capture until it is rated, or 0 when five do not do it.
  const auto callsToRating = [&](const Capture& capture) {
    for (int call = 1; call <= 5; ++call) {
      EXPECT_EQ(Process(capture, probe), kZelOk);
      if (probe.Status().guidance != kZelGuidanceHoldStill) return call;
      EXPECT_EQ(StatusOf(probe), (StatusWords{2, 0x70, 0x100}));
      EXPECT_EQ(host.events.back().value, 2) << "another frame needed";
    }
    return 0;
  };
  const auto newRun = [&] {
    ZelMatch_EndProcess(host);
    ZelMatch_BeginProcess(host, kZelProcessVerify);
  };
  const palm::Image still = palm::Render(hand, palm::RandomShot(1));
  const auto darker = [&](uint8_t levels) {
    palm::Image image = still;
    for (uint8_t& pixel : image.pixels) pixel = static_cast<uint8_t>(std::max(pixel - levels, 0));
    return CaptureOf(image);
  };

  EXPECT_EQ(callsToRating(CaptureOf(still)), 2) << "the first frame of a run";
  EXPECT_EQ(callsToRating(CaptureOf(still)), 1) << "while the hand stays";
  EXPECT_TRUE(probe.Accepted());
  EXPECT_EQ(callsToRating(darker(8)), 1) << "a frame a little darker";
  EXPECT_EQ(callsToRating(CaptureOf(still)), 1);
  EXPECT_EQ(callsToRating(CaptureOf(hand, 2)), 2) << "a hand that has moved";
  const Capture nothing = CaptureOf(palm::Image(640, 480));
  EXPECT_EQ(callsToRating(nothing), 1) << "no hand";
  EXPECT_EQ(StatusOf(probe), (StatusWords{2, 0, 0x100}));
  EXPECT_EQ(callsToRating(CaptureOf(hand, 2)), 2) << "after a frame that placed no hand";
  // Skin without any texture, which shows no usable palm.
  palm::Image featureless(640, 480);
  for (int y = 100; y < 380; ++y) std::fill_n(&featureless.At(200, y), 240, 110);
  EXPECT_EQ(callsToRating(CaptureOf(featureless)), 1) << "no usable palm";
  EXPECT_EQ(StatusOf(probe), (StatusWords{2, 0xA0, 0x100}));
  EXPECT_EQ(callsToRating(CaptureOf(hand, 2)), 2) << "after a frame that showed no usable palm";
  newRun();
  EXPECT_EQ(callsToRating(CaptureOf(hand, 2)), 2) << "in a new run";

  // A distance check that finds the hand too far or gone, and says so in an output record, starts the test
  // afresh, and so do the commands with which an enrolment starts its next sample. Without a beam sensor the
  // first check reads capture value 4, the second value 0.
  Record distance(host);
  for (const auto check : {ZelMatch_DistImageCheck, ZelMatch_DistImageCheck2}) {
    for (const uint16_t value : {uint16_t{100}, uint16_t{0}}) {
      SCOPED_TRACE(testing::Message() << (check == ZelMatch_DistImageCheck ? "" : "second ") << value);
      ZelCapture fields{.width = 640, .height = 480};
      fields.captureValues[0] = fields.captureValues[4] = value;
      const Capture reading(fields);
      const BIRHandle handle = reading.Handle();
      int32_t usable = 1;
      EXPECT_EQ(check(host, &handle, distance.Output(), &usable), kZelOk);
      EXPECT_EQ(distance.Status().guidance, kZelGuidanceMoveCloser);
      EXPECT_EQ(callsToRating(CaptureOf(hand, 2)), 2) << "after a distance check";
    }
  }
  EXPECT_EQ(ZelMatch_ProcessSub(host, kZelCommandRearmRecord, probe.Output(), nullptr, nullptr), kZelOk);
  EXPECT_EQ(callsToRating(CaptureOf(hand, 2)), 2) << "after kZelCommandRearmRecord";
  EXPECT_EQ(ZelMatch_CreateTemplateSub(host, kZelEnrolResetEngine, nullptr, nullptr, nullptr), kZelOk);
  EXPECT_EQ(callsToRating(CaptureOf(hand, 2)), 2) << "after kZelEnrolResetEngine";

  // The flags apply from the next run. Each capture shows the hand in a pose of its own.
  int underWay = 2;
  uint64_t seed = 3;
  for (const auto& [flag, value, calls] : {std::tuple{kZelFlagStabilityThreshold, 0xFFFFFFFFU, 1},
                                           {kZelFlagStabilityThreshold, 0U, 0},
                                           {kZelFlagStabilityThreshold, 20U, 2},
                                           {kZelFlagCaptureChecks, 1U, 1}}) {
    SCOPED_TRACE(testing::Message() << "flag " << flag << " at " << value);
    ASSERT_EQ(ZelMatch_SetFlags(host, flag, value), kZelOk);
    EXPECT_EQ(callsToRating(CaptureOf(hand, seed++)), underWay) << "in the run that was under way";
    newRun();
    EXPECT_EQ(callsToRating(CaptureOf(hand, seed++)), calls);
    underWay = calls;
  }
}

TEST_F(Probe, GuidesAHandThatIsMissingOrOffAnEdge) {
  const Capture nothing = CaptureOf(palm::Image(640, 480));
  nothing.Fields().captureValues[0] = 49;
  EXPECT_EQ(StatusOf(ProcessProbe(host, nothing)), (StatusWords{2, 0, 0x100}));
  nothing.Fields().captureValues[0] = 50;
  EXPECT_EQ(StatusOf(ProcessProbe(host, nothing)), (StatusWords{2, 0x50, 0x100}));

  // Skin covers one whole edge of the image, and a bar across the image joins it to the hand. The
  // painted skin is not shaded, so the measured profile would brighten it into glare, which is no skin.
  ZelMatch_SetFlags(host, kZelFlagShadingTable, 0);
  const std::pair<uint32_t, bool (*)(int, int)> edges[] = {
      {0x10, [](int x, int y) { return x < 16 || y / 20 == 12; }},
      {0x20, [](int x, int y) { return x >= 624 || y / 20 == 12; }},
      {0x30, [](int x, int y) { return y < 16 || x / 20 == 16; }},
      {0x40, [](int x, int y) { return y >= 464 || x / 20 == 16; }}};
  for (const auto& [guidance, covered] : edges) {
    palm::Image image = palm::Render(hand);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        if (covered(x, y)) image.At(x, y) = 110;
      }
    }
    EXPECT_EQ(StatusOf(ProcessProbe(host, CaptureOf(image))), (StatusWords{2, guidance, 0x100}));
  }
}

TEST_F(Probe, AReusedRecordNeverKeepsItsOldTemplate) {
  Record probe = ProcessProbe(host, CaptureOf(hand, 1));
  ASSERT_EQ(probe.Blocks().size(), 1U);
  const size_t events = host.events.size();
  ASSERT_EQ(Process(Capture(example::Planes{}), probe), kZelOk);
  EXPECT_EQ(StatusOf(probe), (StatusWords{2, 0x70, 0x100}));
  EXPECT_TRUE(probe.Blocks().empty());
  EXPECT_EQ(host.events.size(), events) << "a capture without an image is not rated";
}

TEST_F(Probe, RefusesImagesOfAnotherSizeOrSmallerThanWhatIsRead) {
  const palm::Image image(640, 480);
  std::vector<Capture> captures;
  // Without a side there are no planes either, which is no reason to ask for the next frame.
  for (const auto& [width, height] : {std::pair<uint16_t, uint16_t>{320, 240}, {0, 480}, {640, 0}, {0, 0}}) {
    captures.emplace_back(ZelCapture{.width = width, .height = height, .planes = {image.pixels.data()}});
  }
  for (const Capture& capture : captures) {
    SCOPED_TRACE(testing::Message() << *capture.Fields().width << " x " << *capture.Fields().height);
    Record output(host);
    const InputBIR input = capture.Input();
    EXPECT_EQ(ZelMatch_Process(host, &input, output.Output()), 70U);
    EXPECT_EQ(output.Handle(), 0U);
    EXPECT_EQ(ZelMatch_CreateTemplate(host, &input, nullptr, output.Output()), 70U);
    EXPECT_EQ(output.Handle(), 0U);
  }

  captures.emplace_back(example::Planes{.palm = image.pixels, .ambient = image.pixels});
  --captures.back().Fields().planeSizes[kZelPlaneAmbient];
  for (const Capture& capture : captures) {
    Record output(host);
    const InputBIR input = capture.Input();
    EXPECT_EQ(ZelMatch_Process(host, &input, output.Output()), 70U);
    EXPECT_EQ(ZelMatch_Process(host, &input, nullptr), 70U);
    EXPECT_EQ(ZelMatch_CreateTemplate(host, &input, nullptr, nullptr), 70U);
  }
  EXPECT_TRUE(host.events.empty());
}

TEST_F(Probe, CarriesAnIndexOnlyInTheTwoStageMode) {
  const Capture capture = CaptureOf(hand, 1);
  const size_t plain = ProcessProbe(host, capture).Blocks().at(0).size();
  ZelMatch_SetFlags(host, kZelFlagVerifyLineMapMode, 1);
  EXPECT_EQ(ProcessProbe(host, capture).Blocks().at(0).size(), plain + 534);
}

TEST_F(Probe, RendersOnlyAnAcceptedCapture) {
  const Capture capture = CaptureOf(hand, 1);
  Record probe(host);
  Process(capture, probe);
  EXPECT_TRUE(BitmapOf(probe).empty());
  Process(capture, probe);
  EXPECT_EQ(ImageOf(probe).pixels, capture.Fields().planes[kZelPlanePalm]);
  std::vector<uint8_t> bitmap = BitmapOf(probe);
  ASSERT_FALSE(bitmap.empty());
  EXPECT_EQ(bitmap[0], 'B');

  ZelRecordStatus status{};
  uint32_t made = 1;
  EXPECT_EQ(ZelMatch_GetBIRInfo2(host, probe.Get(), 1000, bitmap.data(), &status, &made), 70U);
  EXPECT_EQ(made, 0U);
}

TEST_F(Probe, KeepsItsProcessedImageWhenTheEngineMovesOn) {
  ZelMatch_SetFlags(host, kZelFlagProcessedImage, 1);
  const Record probe = ProcessProbe(host, CaptureOf(hand, 1));
  EXPECT_EQ(ImageOf(probe).width, 160U);
  const std::vector<uint8_t> bitmap = BitmapOf(probe);
  const Record other = ProcessProbe(host, CaptureOf(hand, 2));
  ZelMatch_BeginProcess(host, kZelProcessVerify);
  EXPECT_EQ(BitmapOf(probe), bitmap);
  EXPECT_NE(BitmapOf(other), bitmap);
}

}  // namespace
}  // namespace kel::test
