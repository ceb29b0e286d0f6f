/*
 * Checks how the module judges the distance of a hand, from the spots of a beam sensor or from a
 * capture value, and what it then tells the host through the record's status, the events and the
 * logs. `BeamHost` renders a hand at a given distance and turns the picture the way its sensor is
 * mounted; `Ask` sends such a capture, or one made by `Reading`, to either distance check.
 * `ZelMatch_DistImageCheck` measures and `ZelMatch_DistImageCheck2` compares, so on a beam sensor
 * the first has to run before the second. Flags stay with the host and state with the record from
 * step to step, so the order within a test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "end_to_end/captures.h"
#include "end_to_end/host.h"
#include "host/enrolment.h"
#include "host/matching.h"
#include "host/probe.h"
#include "support/beam_sensor.h"

namespace kel::test {
namespace {

using example::Capture;
using example::Record;

/// The image as the host delivers it from a sensor that is mounted with so many quarter turns.
palm::Image Turn(const palm::Image& image, uint32_t orientation) {
  palm::Image turned(640, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      // Every turn leaves pixel (320, 240) in place. A quarter turn of 640 x 480 does not fit the
      // frame, so the sides are lost: with orientation 1, column 81 lands in row 479 and column
      // 560 in row 0, while column 80 would land in row 480.
      const std::array<std::array<int, 2>, 4> to{
          {{x, y}, {y + 80, 560 - x}, {640 - x, 480 - y}, {560 - y, x - 80}}};
      const auto [u, v] = to[orientation];
      // The half turn needs this test too: column 0 goes to u = 640 and row 0 to v = 480, both one
      // past the frame.
      if (u >= 0 && u < 640 && v >= 0 && v < 480) turned.At(u, v) = image.At(x, y);
    }
  }
  return turned;
}

/// A module with a lopsided beam sensor, so that a wrong turn of its calibration shows.
class BeamHost : public Host {
 public:
  explicit BeamHost(uint32_t orientation = 0) : Host(kZelSensorBeams), orientation_(orientation) {
    camera_.principalOffset = {9, -6};
    beams_[0].origin = {-12, -12, 0};
    // The camera and the beams are changed before the calibration is made of them, so the module
    // is told of the same geometry that the pictures are rendered with. `EXPECT_EQ` is used
    // because the `ASSERT` macros return from the function, which a constructor does not allow.
    EXPECT_EQ(SetParameter(kZelParamCameraCalibration, RenderedCalibration(camera_, beams_)), kZelOk);
    EXPECT_EQ(ZelMatch_SetFlags(*this, kZelFlagSensorOrientation, orientation), kZelOk);
  }

  palm::Image Spots(double distance) const {
    // `ShotAt` rolls the shot by as many quarter turns as `Turn` then gives the picture. Both have
    // to use the same orientation, or the picture would not be that of one mounting.
    return Turn(palm::RenderDistanceImage(hand_, ShotAt(distance), beams_), orientation_);
  }

  Capture SpotsAt(double distance) const { return Capture({.distance = Spots(distance).pixels}); }

  /// The spots of an upright sensor in an image of half the camera's size.
  palm::Image HalfSizeSpots(double distance) const {
    // The result is not passed through `Turn`, which reads a full 640 x 480 picture, so this fits
    // only a host with orientation 0.
    return palm::RenderDistanceImage(hand_, ShotAt(distance), beams_, 2);
  }

  Capture HandAt(double distance, const palm::Palm& hand) const {
    const palm::Image lit = Turn(palm::Render(hand, ShotAt(distance)), orientation_);
    // The palm and the distance plane come from the same shot and the same turn, so one capture
    // can serve a distance check and then a probe.
    return Capture({.palm = lit.pixels, .distance = Spots(distance).pixels});
  }
  Capture HandAt(double distance) const { return HandAt(distance, hand_); }

 private:
  palm::Shot ShotAt(double distance) const {
    // The cast drops the fraction of the second argument only: 63.5 mm passes 63 there but is
    // still rendered at 63.5.
    return palm::ShotAt({.distance = distance, .roll = 90.0 * orientation_}, static_cast<uint64_t>(distance),
                        camera_);
  }

  uint32_t orientation_;
  palm::Camera camera_ = palm::kWideAngleCamera;
  palm::Beams beams_ = palm::MakeBeams();
  palm::Palm hand_{1};
};

using DistanceCheck = uint32_t (*)(ZelModule, const BIRHandle*, BIRHandle*, int32_t*);

int32_t Ask(DistanceCheck check, const Host& host, const Capture& capture, BIRHandle* output,
            uint32_t code = kZelOk) {
  const BIRHandle handle = capture.Handle();
  // Neither answer of a check is 99, so a call that leaves the value unwritten fails a comparison
  // with 0 or 1. Tests that expect an error ignore the result and rely on the code compared below.
  int32_t usable = 99;
  EXPECT_EQ(check(host, &handle, output, &usable), code);
  return usable;
}

Capture Reading(size_t index, uint16_t distance) {
  // No plane is set, so a check has only the one capture value to go by; the other values are
  // zero.
  ZelCapture capture{.width = 640, .height = 480};
  capture.captureValues[index] = distance;
  return Capture(capture);
}

bool Matches(const Host& host, const Capture& capture, const Record& templates) {
  const Record probe = example::ProcessProbe(host, capture);
  // The probe has to be accepted first, or a mismatch could come from a bad capture instead of a
  // different palm.
  EXPECT_EQ(StatusOf(probe), (StatusWords{1, 0, 0}));
  return example::Verify(host, probe, templates).matched;
}

class TurnedSensor : public testing::TestWithParam<uint32_t> {};
INSTANTIATE_TEST_SUITE_P(Distance, TurnedSensor, testing::Values(0U, 1U, 2U, 3U));

// 3.5 mm are taken off, and the window is 50 to 69: the limits lie at 53 and 73 mm.
TEST_P(TurnedSensor, GuidesTheHandIntoTheEnrolmentWindow) {
  BeamHost host(GetParam());
  const example::Run run(host, kZelProcessEnrol);
  Record record(host);
  // The distances lie a millimetre to either side of each limit: 54 less 3.5 is 50.5, inside the
  // window, and 52 gives 48.5, below it. Guidance 0x60 answers a hand that is too near, 0x50 one
  // too far away and 0x90 one in the window.
  for (const auto& [distance, guidance] :
       {std::pair{40, 0x60U}, {52, 0x60U}, {54, 0x90U}, {72, 0x90U}, {74, 0x50U}, {90, 0x50U}}) {
    SCOPED_TRACE(distance);
    const int32_t usable = Ask(ZelMatch_DistImageCheck, host, host.SpotsAt(distance), record.Output());
    EXPECT_EQ(usable, guidance == 0x90);
    EXPECT_EQ(StatusOf(record), (StatusWords{2, guidance, 0x100}));
    EXPECT_EQ(host.events.back().event, 4U);
    // The event carries the same verdict as the output argument, also when the hand is turned
    // away.
    EXPECT_EQ(host.events.back().value, usable);
  }
}

TEST_P(TurnedSensor, EnrolsAndVerifiesAtDifferentDistances) {
  BeamHost host(GetParam());
  std::vector<Capture> captures;
  for (const double distance : {56, 60, 64}) captures.push_back(host.HandAt(distance));
  const Record templates = example::Enrol(host, captures).value();
  EXPECT_EQ(templates.Blocks().size(), 3U);

  ZelMatch_BeginProcess(host, kZelProcessVerify);
  // The other palm is shown at 60, a distance that was enrolled, so only the palm itself can cause
  // the mismatch. The distances further down, 52, 62 and 70, were not enrolled, and two of them
  // lie outside the enrolled range.
  EXPECT_FALSE(Matches(host, host.HandAt(60, palm::Palm(2)), templates));
  for (const double distance : {52, 62, 70})
    EXPECT_TRUE(Matches(host, host.HandAt(distance), templates)) << distance;
  ZelMatch_EndProcess(host);
  // The shift binds tighter than the mask, so this reads bits 11 and 12: orientation 3 is stored
  // there as 3 << 11, which is 6144.
  EXPECT_EQ(host.matchLogs.back().comparison.enrolledKind >> 11 & 3U, GetParam())
      << "the stamped orientation";
}

TEST(Distance, AUsableDistanceGoesIntoTheHistory) {
  BeamHost host;
  ZelMatch_BeginProcess(host, kZelProcessVerify);
  // With 3.5 mm taken off, 63.5 gives exactly the 60 that the history has to show.
  const Capture capture = host.HandAt(63.5);
  Record record(host);
  EXPECT_EQ(Ask(ZelMatch_DistImageCheck, host, capture, record.Output()), 1);
  example::ProcessProbe(host, capture);
  ZelMatch_EndProcess(host);
  const HistoryEntry& entry = host.processLogs.at(0).history[0];
  EXPECT_EQ(entry.distance, 60);
  EXPECT_EQ(entry.distanceMin, 1);
  EXPECT_EQ(entry.distanceMax, 80);
}

TEST(Distance, TellsWhetherTheHandHasStayed) {
  const BeamHost host;
  const example::Run run(host, kZelProcessVerify);
  Record record(host);
  // Nothing has been measured yet in this run, so there is no distance to compare with and the
  // call returns 0xFFFFFFFF. The check after it supplies the 60 that the later comparisons use.
  Ask(ZelMatch_DistImageCheck2, host, host.SpotsAt(60), record.Output(), 0xFFFFFFFF);
  Ask(ZelMatch_DistImageCheck, host, host.SpotsAt(60), record.Output());

  // The two planes disagree on purpose, to show which one is read: without an output record it is
  // the second, at 60, so the hand has stayed; with one it is the first, at 68, so it has moved.
  const Capture both({.distance = host.Spots(68).pixels, .secondDistance = host.Spots(60).pixels});
  EXPECT_EQ(Ask(ZelMatch_DistImageCheck2, host, both, nullptr), 1);
  EXPECT_EQ(Ask(ZelMatch_DistImageCheck2, host, both, record.Output()), 0);
  EXPECT_EQ(StatusOf(record), (StatusWords{2, 0x70, 0x100}));
  // Only the one measuring check has raised an event; the comparisons raise none.
  EXPECT_EQ(host.events.size(), 1U);

  // A capture of another size is compared at its own size.
  for (const auto& [distance, stayed] : {std::pair{60.0, 1}, {68.0, 0}}) {
    const palm::Image spots = host.HalfSizeSpots(distance);
    ZelCapture small{.width = 320, .height = 240};
    // The plane points into `spots`, which therefore has to live until the check has returned.
    small.planes[kZelPlaneSecondDistance] = spots.pixels.data();
    EXPECT_EQ(Ask(ZelMatch_DistImageCheck2, host, Capture(small), nullptr), stayed) << distance;
  }
}

TEST(Distance, CopesWithMissingSpotsAndPlanes) {
  const BeamHost host;
  const example::Run run(host, kZelProcessVerify);
  Record record(host);
  const auto guidanceFor = [&](const Capture& capture) {
    EXPECT_EQ(Ask(ZelMatch_DistImageCheck, host, capture, record.Output()), 0);
    return record.Status().guidance;
  };
  // A plane that is there but shows no spot has a guidance of its own, 0x91, unlike a capture
  // without the plane.
  EXPECT_EQ(guidanceFor(Capture({.distance = palm::Image(640, 480).pixels})), 0x91U);
  EXPECT_EQ(guidanceFor(Reading(4, 20)), 0x50U);
  ZelMatch_SetFlags(host, kZelFlagNarrowVerifyWindow, 1);
  EXPECT_EQ(guidanceFor(Reading(4, 20)), 0x60U);
  EXPECT_EQ(guidanceFor(Reading(4, 50)), 0x70U);

  const Capture cut = host.SpotsAt(60);
  // One byte too few is enough for both checks to refuse the plane.
  --cut.Fields().planeSizes[kZelPlaneDistance];
  Ask(ZelMatch_DistImageCheck, host, cut, record.Output(), 70);
  Ask(ZelMatch_DistImageCheck2, host, cut, record.Output(), 70);
  // Without an output the comparison needs the second plane, and this capture has only the first.
  // The measuring check below refuses a missing output even with good spots.
  Ask(ZelMatch_DistImageCheck2, host, host.SpotsAt(60), nullptr, 70);
  Ask(ZelMatch_DistImageCheck, host, host.SpotsAt(60), nullptr, 70);
}

// Without spots a beam sensor takes the hand for gone, unless the narrowed window lets capture value 4 speak,
// which can turn the hand away but never let it in.
TEST(Distance, JudgesACaptureWithoutSpotsByItsReadingOnlyInTheNarrowedWindow) {
  const BeamHost host;
  const StatusWords moveCloser{2, 0x50, 0x100};
  const StatusWords holdStill{2, 0x70, 0x100};
  const StatusWords withdraw{2, 0, 0x200};
  {
    const example::Run run(host, kZelProcessVerify);
    Record record(host);
    struct Case {
      uint32_t narrow;
      uint16_t reading;
      StatusWords status;
    };
    // The narrowed window runs from 35 to 69, hence the cases at 34, 35, 69 and 70. A reading of 0
    // counts as no hand. The flag accepts 2 as well, but only 1 narrows the window.
    const Case cases[] = {{0, 50, moveCloser},       {0, 200, moveCloser}, {1, 0, moveCloser},
                          {1, 34, {2, 0x60, 0x100}}, {1, 35, holdStill},   {1, 69, holdStill},
                          {1, 70, moveCloser},       {1, 160, moveCloser}, {2, 50, moveCloser}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "narrow " << c.narrow << ", reading " << c.reading);
      ASSERT_EQ(ZelMatch_SetFlags(host, kZelFlagNarrowVerifyWindow, c.narrow), kZelOk);
      EXPECT_EQ(Ask(ZelMatch_DistImageCheck, host, Reading(4, c.reading), record.Output()), 0);
      EXPECT_EQ(StatusOf(record), c.status);
      EXPECT_EQ(host.events.back().event, 4U);
      EXPECT_EQ(host.events.back().value, 0);
    }
  }

  // A spent enrolment record: a reading in the window leaves it spent, and no hand re-arms it.
  const example::Run run(host, kZelProcessEnrol);
  Record record(host);
  EXPECT_EQ(Ask(ZelMatch_DistImageCheck, host, host.SpotsAt(60), record.Output()), 1);
  const Capture spots = host.SpotsAt(60);
  InputBIR capture = spots.Input();
  InputBIR samples = record.Input();
  // Rejecting the capture is what makes the record spent; the check before it has to come first,
  // since it gives the record its content.
  ASSERT_EQ(ZelMatch_CreateTemplateSub(host, kZelEnrolRejectCapture, &capture, &samples, nullptr), kZelOk);
  ASSERT_EQ(ZelMatch_SetFlags(host, kZelFlagNarrowVerifyWindow, 1), kZelOk);
  const Capture inWindow = Reading(4, 60);
  const Capture tooNear = Reading(4, 40);  // In the narrowed verification window, not in the enrolment's.
  const Capture gone = Reading(4, 0);
  // The steps share one record. The reading of 60 changes the guidance but not the spent state, as
  // the next spots show; only the reading of 0, a hand that is gone, re-arms the record, and the
  // same spots are then usable.
  const std::pair<const Capture*, StatusWords> steps[] = {{&spots, withdraw},  {&inWindow, holdStill},
                                                          {&spots, withdraw},  {&tooNear, withdraw},
                                                          {&gone, moveCloser}, {&spots, {2, 0x90, 0x100}}};
  for (size_t step = 0; step < std::size(steps); ++step) {
    const auto& [checked, status] = steps[step];
    SCOPED_TRACE(step);
    EXPECT_EQ(Ask(ZelMatch_DistImageCheck, host, *checked, record.Output()), status[1] == 0x90);
    EXPECT_EQ(StatusOf(record), status);
  }
}

/// A capture of that size whose distance planes, if it has them, are black.
Capture BlackCapture(uint16_t width, uint16_t height, bool withPlanes, const std::vector<uint8_t>& black) {
  ZelCapture capture{.width = width, .height = height};
  // Value 4 is read by the measuring check, value 0 by the comparison with an output record and
  // value 1 by the one without, so all three are set.
  capture.captureValues[0] = capture.captureValues[1] = capture.captureValues[4] = 60;
  if (withPlanes && width * height != 0) {
    capture.planes[kZelPlaneDistance] = capture.planes[kZelPlaneSecondDistance] = black.data();
  }
  return Capture(capture);
}

// Unlike the capture calls, the distance checks ask for no size: they read a plane at the size it has to be.
TEST(Distance, LookAtTheCapturesSizeOnlyWhereTheyReadAPlane) {
  // As large as the largest size below, so no capture's plane reaches past the buffer, which has
  // to outlive the captures.
  const std::vector<uint8_t> black(1280 * 960);
  const std::pair<uint16_t, uint16_t> sizes[] = {{640, 480}, {320, 240}, {641, 480},
                                                 {1, 1},     {0, 0},     {1280, 960}};
  for (const bool hasBeams : {false, true}) {
    // One module at a time, for the memory watch of each.
    const std::unique_ptr<BeamHost> beams = hasBeams ? std::make_unique<BeamHost>() : nullptr;
    const std::unique_ptr<Host> plain = hasBeams ? nullptr : std::make_unique<Host>(kZelSensorPlain);
    const Host& host = hasBeams ? *beams : *plain;
    const example::Run run(host, kZelProcessVerify);
    for (const auto& [width, height] : sizes) {
      for (const bool withPlanes : {false, true}) {
        SCOPED_TRACE(testing::Message() << "beams " << hasBeams << ", " << width << " x " << height
                                        << ", planes " << withPlanes);
        const bool planes = withPlanes && width * height != 0;
        const Capture capture = BlackCapture(width, height, withPlanes, black);
        Record record(host);
        if (hasBeams) {
          // A beam sensor has to have measured a hand before it can compare. The plain one does
          // not: its first comparison below comes before any measurement and must succeed.
          EXPECT_EQ(Ask(ZelMatch_DistImageCheck, host, beams->SpotsAt(60), record.Output()), 1);
        }
        const uint32_t compared = hasBeams && !planes ? kZelErrorArgument : kZelOk;
        Ask(ZelMatch_DistImageCheck2, host, capture, nullptr, compared);
        Ask(ZelMatch_DistImageCheck2, host, capture, record.Output(), compared);
        // A plane has to be 640 x 480 to be measured, but a capture without one falls back on its
        // reading at any size. So a beam sensor compares black planes of 320 x 240 and yet refuses
        // to measure them.
        const bool measured = !planes || (width == 640 && height == 480);
        Ask(ZelMatch_DistImageCheck, host, capture, record.Output(),
            hasBeams && !measured ? kZelErrorArgument : kZelOk);
        if (!hasBeams) {
          EXPECT_EQ(Ask(ZelMatch_DistImageCheck, host, capture, record.Output()), 1);
        }

        Record probe(host);
        const InputBIR input = capture.Input();
        const bool processed = width == 640 && height == 480;
        // Only the refusal for size is tested: whatever else the call returns for a 640 x 480
        // capture without a palm is accepted.
        EXPECT_EQ(ZelMatch_Process(host, &input, probe.Output()) == kZelErrorArgument, !processed);
      }
    }
  }
}

// A calibration whose counts do not fit it is refused whole, and the one before stays in force, also when the
// sensor's orientation is set again.
TEST(Distance, AMalformedCalibrationLeavesTheLastOne) {
  const BeamHost host;
  const example::Run run(host, kZelProcessVerify);
  Record record(host);
  struct Case {
    const char* name;
    int32_t cameraCount;
    int32_t beamCount;
    double beams;
  };
  // Four beams take 25 values, the number of beams and six for each. Every case departs from 12
  // camera values, 25 beam values and four beams in one place: five beams, for example, would need
  // 31 values.
  const Case cases[] = {{"negative camera count", -1, 25, 4},
                        {"19 camera values", 19, 25, 4},
                        {"negative beam count", 12, -1, 4},
                        {"26 beam values", 12, 26, 4},
                        {"five beams", 12, 25, 5},
                        {"a beam without its values", 12, 24, 4},
                        {"a negative number of beams", 12, 25, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraCalibration calibration = RenderedCalibration();
    calibration.cameraCount = c.cameraCount;
    calibration.beamCount = c.beamCount;
    calibration.beams[0] = c.beams;
    EXPECT_EQ(host.SetParameter(kZelParamCameraCalibration, calibration), kZelErrorProcessing);
    // Setting the orientation again must not bring in anything of the refused calibration; the
    // spots below are still rendered with the host's own camera and beams.
    EXPECT_EQ(ZelMatch_SetFlags(host, kZelFlagSensorOrientation, 0), kZelOk);
    EXPECT_EQ(Ask(ZelMatch_DistImageCheck, host, host.SpotsAt(60), record.Output()), 1);
  }
}

TEST(Distance, ASpentRecordWaitsUntilTheHandHasGone) {
  const Host host;
  const example::Run run(host, kZelProcessEnrol);
  Record record(host);
  Ask(ZelMatch_DistImageCheck, host, Reading(4, 60), record.Output());
  const Capture any = Reading(4, 60);
  InputBIR capture = any.Input();
  InputBIR samples = record.Input();
  ZelMatch_CreateTemplateSub(host, kZelEnrolRejectCapture, &capture, &samples, nullptr);

  const StatusWords withdraw{2, 0, 0x200};
  // The order matters, as 60 is refused before the reading of 160 and 50 is accepted after it. On
  // this plain sensor 159 still counts as a hand that is present, and 160 re-arms the record.
  const std::pair<int, StatusWords> steps[] = {
      {49, withdraw},         {60, withdraw},         {159, withdraw},        {160, {2, 0x50, 0x100}},
      {49, {2, 0x60, 0x100}}, {50, {2, 0x90, 0x100}}, {69, {2, 0x90, 0x100}}, {70, {2, 0x50, 0x100}}};
  for (const auto& [distance, status] : steps) {
    const Capture reading = Reading(4, static_cast<uint16_t>(distance));
    EXPECT_EQ(Ask(ZelMatch_DistImageCheck, host, reading, record.Output()), status[1] == 0x90) << distance;
    EXPECT_EQ(StatusOf(record), status) << distance;
  }
  EXPECT_EQ(Ask(ZelMatch_DistImageCheck2, host, Reading(0, 60), record.Output()), 1);
  // Without an output record value 1 is read, which is zero in this capture, so the same reading
  // that passed above now fails.
  EXPECT_EQ(Ask(ZelMatch_DistImageCheck2, host, Reading(0, 60), nullptr), 0);
  EXPECT_EQ(Ask(ZelMatch_DistImageCheck2, host, Reading(1, 60), nullptr), 1);
}

TEST(SampleState, IsRatedOnceEverySampleIsIn) {
  BeamHost host;
  ZelMatch_SetFlags(host, kZelFlagTrace, 1);
  uint32_t state = 99;
  // The lambda writes to the shared `state`, so the last check of the test sees what the latest
  // successful call left there.
  const auto ask = [&] { return ZelMatch_CreateTemplateSub(host, 1539, &state, nullptr, nullptr); };
  EXPECT_EQ(ask(), kZelOk);
  EXPECT_EQ(state, 0U);

  ZelMatch_SetFlags(host, kZelFlagSampleSlots, 1);
  example::Enrolment enrolment(host);
  for (const double distance : {56, 60, 64}) {
    const Capture capture = host.HandAt(distance);
    *capture.Fields().valueA = 4;  // So many repeats are an objection.
    enrolment.Present(capture);
    // Presenting a capture leaves traces of its own. They are cleared here so that the empty list
    // below shows that asking adds none, although the trace is on.
    host.traces.clear();
    // Until the enrolment is finished the question is answered with code 10; once it is, the call
    // succeeds and the state becomes 3.
    EXPECT_EQ(ask(), enrolment.Finished() ? 0U : 10U);
    EXPECT_TRUE(host.traces.empty());
  }
  EXPECT_EQ(state, 3U);
}

}  // namespace
}  // namespace kel::test
