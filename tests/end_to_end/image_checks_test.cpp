/*
 * Checks how the images of a capture are judged, both while probes and samples are processed and
 * through single check commands. Take renders a palm with its pair of check images, and Scene sets
 * the faults in them. CheckingHost switches the checks on and decides whether processing runs them
 * or the host does by command. The tests read verdicts from the record's status, the capture's
 * result field, the traces and the history entry that TakeLog fetches. Some commands depend on
 * what an earlier one left in the host, so their order matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "end_to_end/captures.h"
#include "end_to_end/host.h"
#include "host/enrolment.h"
#include "host/probe.h"

namespace kel::test {
namespace {

using example::Capture;
using example::ProcessProbe;
using example::Record;

// The side is 2 * reach + 1 pixels, so a reach of 2 paints 5 x 5 and a reach of 5 paints 11 x 11.
// Callers keep the square within the image.
void PaintSquare(palm::Image& image, int centreX, int centreY, int reach, uint8_t grey) {
  for (int y = -reach; y <= reach; ++y) {
    for (int x = -reach; x <= reach; ++x) image.At(centreX + x, centreY + y) = grey;
  }
}

// The defaults describe a sound capture; each test changes only the fault that it is about.
struct Scene {
  double secondGain = 0.8;  ///< Of the second image of the pair; a sound pair has the first brighter.
  bool reflections = false;
};

Capture Take(const Scene& scene) {
  static const palm::Palm hand(1);
  palm::Shot shot;
  palm::Image lit = palm::Render(hand, shot);
  // Copied before the reflections are painted, so these appear in the palm image only and leave
  // the ratio of the pair as it was.
  const palm::Image first = lit;
  shot.lighting.gain = scene.secondGain;
  // A different seed gives the second image noise of its own, so it is not just a scaled copy of
  // the first.
  shot.noiseSeed = 1;
  const palm::Image second = palm::Render(hand, shot);
  if (scene.reflections) {
    for (const auto& [x, y] : {std::pair{380, 240}, {320, 180}, {260, 240}}) PaintSquare(lit, x, y, 2, 250);
  }
  return Capture({.palm = lit.pixels, .checkFirst = first.pixels, .checkSecond = second.pixels});
}

class CheckingHost : public Host {
 public:
  explicit CheckingHost(uint32_t hostRuns, const ModuleSettings& settings = example::MakeExampleSettings(),
                        uint32_t sensorKind = kZelSensorPlain)
      : Host(sensorKind, settings) {
    ZelMatch_SetFlags(*this, kZelFlagTrace, 1);
    ZelMatch_SetFlags(*this, kZelFlagCaptureChecks, 1);
    // With hostRuns at 0 the module judges a capture while processing it; with 1 processing
    // accepts it, and the verdict comes from the commands sent through Check.
    ZelMatch_SetFlags(*this, kZelFlagHostRunsChecks, hostRuns);
    ZelMatch_SetFlags(*this, kZelFlagHostCompletesCapture, hostRuns);
  }

  /// The result of a check command that is expected to return `code`.
  int32_t Check(int32_t command, const Capture& capture, uint32_t code = kZelOk) const {
    BIRHandle handle = capture.Handle();
    // A 99 that comes back means that the command wrote no result.
    int32_t result = 99;
    EXPECT_EQ(ZelMatch_ProcessSub(*this, command, &handle, &result, nullptr), code) << command;
    return result;
  }

  /// Also leaves the entry of the last capture in `entry`.
  ProcessLog TakeLog() {
    ZelMatch_ProcessSub(*this, kZelCommandDeliverLogs, nullptr, nullptr, nullptr);
    const ProcessLog& log = processLogs.back();
    // The history is indexed from zero, so the last capture is at captureCount - 1. At least one
    // capture must have been processed before, or there is no such entry.
    entry = log.history[log.captureCount - 1];
    return log;
  }

  /// Without the "L:nnnnn" that it begins with.
  std::string LastTrace() const { return traces.back().substr(7); }

  // Holds nothing of use until TakeLog has run, and each further call overwrites it.
  HistoryEntry entry{};
};

// Each call starts from fresh example settings, so a change made for one case does not reach the
// next.
template <typename Change>
ModuleSettings SettingsWith(Change change) {
  ModuleSettings settings = example::MakeExampleSettings();
  change(settings);
  return settings;
}

uint16_t HeaderValueOf(const Record& record) {
  // The low byte comes first: bytes 1 and 0 give 1, bytes 0 and 1 give 256.
  return static_cast<uint16_t>(record.Data()[4] | record.Data()[5] << 8);
}

TEST(ImageChecks, AProbeIsJudgedByItsIntensityRatioAlone) {
  CheckingHost host(0);
  const example::Run run(host, kZelProcessVerify);
  // The reflections are there on purpose: a probe passes with them, while the first sample of an
  // enrolment is refused for them.
  const Record sound = ProcessProbe(host, Take({.reflections = true}));
  EXPECT_EQ(StatusOf(sound), (StatusWords{1, 0, 0}));
  EXPECT_EQ(HeaderValueOf(sound), 0);
  EXPECT_EQ(host.TakeLog().ratioThreshold, 110);
  // The second image has 0.8 of the light of the first, so first over second is 1 / 0.8 = 1.25.
  EXPECT_NEAR(host.entry.stage1Mean, 1 / 0.8, 0.02);
  EXPECT_NEAR(host.entry.stage2Mean, 1 / 0.8, 0.02);

  // Now the second image is the brighter one, and the ratio drops to 1 / 1.25 = 0.8.
  const Capture capture = Take({.secondGain = 1.25});
  const Record flagged = ProcessProbe(host, capture);
  EXPECT_EQ(StatusOf(flagged), (StatusWords{2, 0x90, 0}));
  EXPECT_TRUE(flagged.Blocks().empty());
  EXPECT_EQ(HeaderValueOf(flagged), 1);
  EXPECT_EQ(*capture.Fields().result, 1);
  host.TakeLog();
  EXPECT_EQ(host.entry.stage1Verdict, 1);
  EXPECT_EQ(host.entry.stage2Verdict, 1);

  const Capture undecided = Take({});
  undecided.Fields().captureValues[1] = 50;
  undecided.Fields().captureValues[2] = 60;
  // The images are sound and only the two capture values differ, yet the probe is not accepted.
  // The header value 2 tells this case from the flagged one, which has 1.
  const Record unjudged = ProcessProbe(host, undecided);
  EXPECT_FALSE(unjudged.Accepted());
  EXPECT_EQ(HeaderValueOf(unjudged), 2);
}

TEST(ImageChecks, EnrolmentRunsTheWholeChainOnItsFirstSampleOnly) {
  CheckingHost host(0);
  example::Enrolment enrolment(host);
  enrolment.Present(Take({.reflections = true}));
  EXPECT_EQ(StatusOf(enrolment.Samples()), (StatusWords{2, 0xA0, 0x200}));
  EXPECT_TRUE(enrolment.Samples().Blocks().empty());
  ProcessLog log = host.TakeLog();
  EXPECT_EQ(host.entry.checkFlags, 0x04);
  EXPECT_EQ(log.ringDirections, 3);
  EXPECT_EQ(log.momentThreshold, 0) << "the chain ends at the first flag";

  // The refused sample left no block, so this one counts as the first again and goes through the
  // whole chain. The thresholds in the log show that the later checks were reached this time.
  enrolment.Present(Take({}));
  EXPECT_EQ(enrolment.Samples().Blocks().size(), 1U);
  log = host.TakeLog();
  EXPECT_EQ(host.entry.checkFlags, 0);
  EXPECT_EQ(log.momentThreshold, 1480);
  EXPECT_EQ(log.centreScoreThreshold, 64);
  EXPECT_EQ(log.segmentLimit, 110);

  // As a second sample the same reflections pass, but a wrong intensity ratio is still refused
  // below. That refusal keeps the two blocks already enrolled.
  enrolment.Present(Take({.reflections = true}));
  EXPECT_EQ(enrolment.Samples().Blocks().size(), 2U);
  enrolment.Present(Take({.secondGain = 1.25}));
  EXPECT_EQ(StatusOf(enrolment.Samples()), (StatusWords{2, 0xA0, 0x200}));
  EXPECT_EQ(enrolment.Samples().Blocks().size(), 2U);
}

TEST(ImageChecks, ACaptureThatCouldNotBeCheckedIsNotEnrolled) {
  CheckingHost host(0);
  const example::Run run(host, kZelProcessEnrol);
  Record samples(host);
  const auto present = [&](const Capture& capture) {
    const InputBIR input = capture.Input();
    const InputBIR record = samples.Input();
    return ZelMatch_CreateTemplate(host, &input, &record, samples.Output());
  };
  const Capture sound = Take({});
  ASSERT_EQ(present(sound), kZelOk);
  // This capture has a palm image but no pair to check it by.
  EXPECT_NE(present(Capture({.palm = palm::Render(palm::Palm(2)).pixels})), kZelOk);

  // The failure also costs the block enrolled before it. The next sound capture returns kZelOk but
  // leaves the record without blocks, and only the one after that is enrolled.
  ASSERT_EQ(present(sound), kZelOk);
  EXPECT_TRUE(samples.Blocks().empty());
  ASSERT_EQ(present(sound), kZelOk);
  EXPECT_EQ(samples.Blocks().size(), 1U);
}

TEST(ImageChecks, ATemplateMayHaveAsManySegmentsAsTheLimit) {
  const auto enrol = [](uint32_t limit, bool accepted) {
    CheckingHost host(0, SettingsWith([&](ModuleSettings& s) { s.segmentLimit = limit; }));
    example::Enrolment enrolment(host);
    const Capture capture = Take({});
    enrolment.Present(capture);
    EXPECT_EQ(StatusOf(enrolment.Samples()), (accepted ? StatusWords{1, 1, 0} : StatusWords{2, 0xA0, 0x200}));
    EXPECT_EQ(enrolment.Samples().Blocks().size(), accepted ? 1U : 0U);
    EXPECT_EQ(*capture.Fields().result, accepted ? 0 : 1);
    const ProcessLog log = host.TakeLog();
    EXPECT_EQ(host.entry.checkFlags, accepted ? 0 : 0x20);
    return static_cast<uint32_t>(log.segmentCount);
  };
  // The first run only learns the segment count of this capture. A limit equal to the count must
  // pass and a limit one lower must flag, which pins the comparison to the exact value.
  const uint32_t count = enrol(110, true);
  enrol(count, true);
  enrol(count - 1, false);
}

TEST(CheckCommands, EachCheckFlagsWithItsBitAndItsTrace) {
  const struct {
    Scene scene;
    void (*change)(ModuleSettings&);
    int32_t result;
    // A failed intensity ratio sets no bit here, so its case expects the result 1 together with
    // flags of 0.
    uint8_t flags;
    // Only the beginning and the end are compared, because measured values that vary with the
    // rendering stand between them.
    const char* traceBegins;
    const char* traceEnds;
  } cases[] = {
      {{}, [](ModuleSettings&) {}, 0, 0, " , 0 [ ", " 2.300 ] \n"},
      {{.secondGain = 1.25}, [](ModuleSettings&) {}, 1, 0, " , 1   [ 1 (R=", " \n"},
      {{},
       [](ModuleSettings& s) { s.spectrum.limits[1][4] = s.spectrum.limits[1][5] = 1; },
       1,
       0x01,
       " , 1 [",
       "Th=106.000 ]\n"},
      {{.reflections = true},
       [](ModuleSettings&) {},
       1,
       0x04,
       " , 1 [ ValidLabelNum=3 CircleCt=1 ",
       "CtAngleWithCofG=3/8 Th=3 ]\n"},
      {{},
       [](ModuleSettings& s) { s.momentRatioThreshold = 1000; },
       1,
       0x40,
       " , 1 [ MomentRatio=1.",
       " Th=1.000000 ]\n"},
      {{}, [](ModuleSettings& s) { s.segmentLimit = 5; }, 1, 0x20, " , 1 [ ", " 5 ] \n"},
      {{}, [](ModuleSettings& s) { s.maskScoreThreshold = 0; }, 1, 0x80, " , 1 [ ", " 0.000 ] \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.traceEnds);
    CheckingHost host(1, SettingsWith(c.change));
    const example::Run run(host, kZelProcessVerify);
    const Capture capture = Take(c.scene);
    // Even the faulty captures are accepted here, since the host runs the checks. The flags appear
    // only through command 1290 below.
    ASSERT_TRUE(ProcessProbe(host, capture).Accepted());
    EXPECT_EQ(host.Check(1290, capture), c.result);
    EXPECT_EQ(*capture.Fields().result, c.result);
    const std::string trace = host.LastTrace();
    EXPECT_TRUE(trace.starts_with(c.traceBegins) && trace.ends_with(c.traceEnds)) << trace;
    host.TakeLog();
    EXPECT_EQ(host.entry.checkFlags, c.flags);
  }
}

TEST(CheckCommands, TheCaptureChainFollowsTheLevelOfTheLastRatioCheck) {
  const CheckingHost host(1);
  const example::Run run(host, kZelProcessVerify);
  const Capture capture = Take({.reflections = true});
  ASSERT_TRUE(ProcessProbe(host, capture).Accepted());
  // The same command on the same capture gives 0 before 1287 has run and 1 afterwards, so the
  // ratio check in between decides whether the reflections are looked for.
  EXPECT_EQ(host.Check(1285, capture), 0);
  EXPECT_EQ(host.Check(1287, capture), 0);
  EXPECT_EQ(host.Check(1285, capture), 1);
}

TEST(CheckCommands, PreparingKeepsOnlyTheCentreOfTheFirstImage) {
  const struct {
    uint32_t orientation;
    // Both rectangles are centred in 640 x 480: 256 + 128 / 2 = 320 and 192 + 96 / 2 = 240. The
    // other orientation swaps width and height around the same centre.
    int left, top, width, height;
  } cases[] = {{0, 256, 192, 128, 96}, {1, 272, 176, 96, 128}};
  const palm::Image grey(640, 480, 100);
  for (const auto& c : cases) {
    const CheckingHost host(1, example::MakeExampleSettings(), kZelSensorBeams);
    ZelMatch_SetFlags(host, kZelFlagSensorOrientation, c.orientation);
    const Capture capture({.checkFirst = grey.pixels, .checkSecond = grey.pixels});
    EXPECT_EQ(host.Check(1286, capture), 0);

    palm::Image expected(640, 480);
    for (int y = c.top; y < c.top + c.height; ++y) std::fill_n(&expected.At(c.left, y), c.width, 100);
    const CaptBioDataPtrs fields = capture.Fields();
    // The command blackens the surroundings in the capture's own first image, and the second image
    // must stay untouched.
    EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), fields.planes[1]));
    EXPECT_TRUE(std::equal(grey.pixels.begin(), grey.pixels.end(), fields.planes[2]));
    EXPECT_EQ(fields.sensorWords[0], 2U);
  }
}

TEST(CheckCommands, ASensorWithASingleImageSpectrumNeedsItsCalibration) {
  CheckingHost host(1, example::MakeExampleSettings(), kZelSensorBeamsH2);
  const palm::Image grey(640, 480, 100);
  const Capture flat({.checkFirst = grey.pixels, .checkSecond = grey.pixels});
  // Refused with code 10 while the calibration is missing. Once it is set, the same capture is
  // judged, and flagged because a flat image has no spectral power.
  host.Check(1289, flat, 10);
  host.SetParameter(kZelParamCheckCalibration, CheckCalibration{1.25, 1.25, 138});
  EXPECT_EQ(host.Check(1289, flat), 1);
  EXPECT_TRUE(host.LastTrace().starts_with(" , 1 [RQ-N (th:3) p(8-9)=0.000 ")) << host.LastTrace();
}

TEST(CheckCommands, MissingImagesAreAnsweredAndShortOnesRefused) {
  const CheckingHost host(1);
  const palm::Image grey(640, 480, 100);
  const uint8_t* pixels = grey.pixels.data();
  const Capture halfAPair({.palm = grey.pixels, .checkFirst = grey.pixels});
  for (const int32_t command : {1286, 1287, 1288, 1289, 1290, 1293}) {
    // The missing second image is no error of the call: the code stays kZelOk and the result is
    // -1. Command 1285, below, refuses the same capture with 70.
    EXPECT_EQ(host.Check(command, halfAPair), -1) << command;
  }
  host.Check(1285, halfAPair, 70);

  // Until a capture is prepared, the commands read 640 x 480 pixels.
  const Capture tiny(
      ZelCapture{.width = 8, .height = 8, .planes = {pixels, pixels, pixels, nullptr, pixels}});
  for (const int32_t command : {1285, 1287, 1289}) host.Check(command, tiny, 70);
  host.Check(1293, tiny, 10);
  // Preparing takes over the size of 8 x 8, after which 1289 accepts the capture that it refused
  // above.
  host.Check(1286, tiny);
  // A capture no larger than the spectral patch is judged on a black one, which has no power and is flagged.
  EXPECT_EQ(host.Check(1289, tiny), 1);
  EXPECT_TRUE(host.LastTrace().starts_with(" , 1 [ (th:5) p(3-6)=0.000 ")) << host.LastTrace();
  *tiny.Fields().height = 9;
  // The capture now claims 8 x 9 pixels, one row more than was prepared, so both commands refuse
  // it.
  for (const int32_t command : {1286, 1293}) host.Check(command, tiny, 70);

  ZelMatch_SetFlags(host, kZelFlagHostRunsChecks, 0);
  // When the host does not run the checks, these commands answer 0 without judging, even for half
  // a pair. Command 1288 writes no result at all.
  for (const int32_t command : {1285, 1286, 1287, 1289, 1290}) EXPECT_EQ(host.Check(command, halfAPair), 0);
  EXPECT_EQ(host.Check(1288, halfAPair), 99);
}

// Above a mean ratio of 1.45 the spectrum of a pair decides nothing; the commands let that pass, and go on.
TEST(CheckCommands, AnUndecidedSpectrumPasses) {
  CheckingHost host(1);
  const example::Run run(host, kZelProcessVerify);
  // The ratio becomes 1 / 0.6, about 1.67, and so lies above 1.45.
  const Capture capture = Take({.secondGain = 0.6});
  ASSERT_TRUE(ProcessProbe(host, capture).Accepted());
  // Has to run before 1289, which goes by the mean ratio found here. The traces are then cleared,
  // so that the indices below count from the start of 1289.
  host.Check(1287, capture);
  host.traces.clear();
  host.Check(1289, capture);
  ASSERT_GE(host.traces.size(), 4U);
  EXPECT_TRUE(host.traces[1].substr(7).starts_with(" , 0 [ (th:")) << host.traces[1];
  // A trace of the reflection check shows that the chain went on after the undecided spectrum.
  EXPECT_NE(host.traces[3].find("ValidLabelNum="), std::string::npos) << host.traces[3];
  EXPECT_EQ(host.TakeLog().spectrumColumn, 4);
  EXPECT_EQ(host.entry.checkFlags & kZelCheckSpectrum, 0);
}

// A window that lies wholly in the grey range lets every scan run to the edge of the image.
TEST(CheckCommands, UniformImagesAreJudgedWithinTheirBounds) {
  const CheckingHost host(1);
  for (const int grey : {0, 100, 255}) {
    SCOPED_TRACE(grey);
    const palm::Image flat(640, 480, static_cast<uint8_t>(grey));
    // One image serves for all planes, so the difference between palm and distance image is
    // exactly 0.
    const Capture capture({.palm = flat.pixels,
                           .checkFirst = flat.pixels,
                           .checkSecond = flat.pixels,
                           .distance = flat.pixels});
    EXPECT_EQ(host.Check(1293, capture), 0);
    EXPECT_NE(host.LastTrace().find(" DifRatio=0.000 "), std::string::npos) << host.LastTrace();
    EXPECT_EQ(host.Check(1286, capture), 0);
    // Equal images pass below the curve's knee, and are flagged above it or when too dark to compare.
    EXPECT_EQ(host.Check(1287, capture), grey == 100 ? 0 : 1);
  }
}

// Flat spots of 11 x 11 pixels have their texture in the 40 pixels of the rim.
TEST(CheckCommands, TheImageDifferenceIsJudgedAgainstItsThreshold) {
  palm::Image spots(640, 480);
  // The centres are at x 275 and 365 and y 195 and 285, which places the four spots evenly around
  // the image centre at 320, 240.
  for (int i = 0; i < 4; ++i) PaintSquare(spots, 275 + 90 * (i % 2), 195 + 90 * (i / 2), 5, 40);
  // Each spot has a ratio of 40 / 121 = 0.331. That is above 0.330 and passes, but below 0.340 and
  // is flagged: too little texture is the fault.
  for (const auto& [offset, trace] : {std::pair{33000, " , 0 [ Dist=0.000 DifRatio=0.331 Th=0.330 ] \n"},
                                      {34000, " , 1 [ Dist=0.000 DifRatio=0.331 Th=0.340 ] \n"}}) {
    const int32_t setting = offset;
    const bool flagged = setting > 33000;
    CheckingHost host(1, SettingsWith([&](ModuleSettings& s) { s.diffRatio.offset = setting; }));
    const example::Run run(host, kZelProcessVerify);
    const Capture capture({.palm = spots.pixels, .distance = spots.pixels});
    // Only needed so that the log has an entry for this capture, which TakeLog reads below.
    ProcessProbe(host, capture);
    EXPECT_EQ(host.Check(1293, capture), flagged);
    EXPECT_EQ(host.LastTrace(), trace);
    host.TakeLog();
    EXPECT_EQ(host.entry.checkFlags, flagged ? 0x10 : 0);
    EXPECT_FLOAT_EQ(host.entry.stage2Mean, 40.0F / 121);
  }
}

}  // namespace
}  // namespace kel::test
