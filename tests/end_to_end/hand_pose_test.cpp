// The corrections that follow the hand's pose, as a host switches them on.
#include <algorithm>
#include <bit>
#include <limits>

#include "captures.h"
#include "host.h"
#include "host/enrolment.h"
#include "host/probe.h"
#include "support/beam_sensor.h"
#include "support/random.h"

namespace kel::test {
namespace {

// Renders palms in chosen poses and sends them through the module's enrolment and verification, to
// check which corrections each mode applies and what changes once the host supplies a pose or a
// box. The fixture holds the module, an owner and a stranger; a test picks the correction mode,
// enrols the owner, then verifies probes of both people. The mode is set before any capture is
// processed, and host data is set inside an open run, ahead of the frame that it describes. The
// last tests call the processing export directly, to see the answer to single frames and to poses
// with absurd numbers.
constexpr uint32_t kBeamSensor = kZelSensorBeams;
constexpr uint32_t kPostureModel = 1;
constexpr uint32_t kHandBox = 2;
constexpr palm::Pose kTilted{.x = 4, .y = -3, .distance = 58, .roll = -6, .tiltX = 9, .tiltY = -9};

class HandPoseExports : public testing::Test {
 protected:
  // The calibration names the same wide-angle camera that Present renders with. Change one without
  // the other and the module would work from a geometry that the images don't have.
  HandPoseExports() {
    EXPECT_EQ(host.SetParameter(kZelParamCameraCalibration, RenderedCalibration(palm::kWideAngleCamera)),
              kZelOk);
  }

  void SetCorrectionMode(uint32_t mode) const {
    ASSERT_EQ(ZelMatch_SetFlags(host, kZelFlagCorrectionMode, mode), kZelOk);
  }

  static example::Capture Present(const palm::Palm& hand, const palm::Pose& pose, uint64_t seed = 99) {
    const palm::Shot shot = palm::ShotAt(pose, seed, palm::kWideAngleCamera);
    // Both images come from one shot, so the palm and its distance image agree on the pose.
    return example::Capture(example::Planes{.palm = palm::Render(hand, shot).pixels,
                                            .distance = palm::RenderDistanceImage(hand, shot).pixels});
  }

  // Four frames with a small drift: x runs 0, 1, 2, 3 while roll runs 0, -1, -2, -3. Their seeds 0
  // to 3 differ from the default 99, so a probe made with the default isn't a repeat of an
  // enrolled frame.
  example::Record EnrolOwner() const {
    std::vector<example::Capture> captures;
    for (int i = 0; i < 4; ++i) captures.push_back(Present(owner, {.x = 1.0 * i, .roll = -1.0 * i}, i));
    return example::Enrol(host, captures).value();
  }

  /// Inside a verification run, with what the host has to supply.
  example::Record Probe(const example::Capture& capture, const HostCaptureData& supplied = {}) const {
    // Flags of 0 mean that the host supplies nothing, and the parameter is then left untouched.
    if (supplied.flags != 0) {
      EXPECT_EQ(host.SetParameter(kZelParamHostCaptureData, supplied), kZelOk);
    }
    return example::ProcessProbe(host, capture);
  }

  // Opens its own run, so a caller must have closed any earlier one. A rejected probe fails the
  // test here, which keeps a false result from passing as a mismatch when the frame was never
  // usable.
  bool Verifies(const example::Record& enrolled, const example::Capture& capture,
                const HostCaptureData& supplied = {}) {
    const example::Run run(host, kZelProcessVerify);
    const example::Record probe = Probe(capture, supplied);
    EXPECT_TRUE(probe.Accepted());
    const InputBIR probeInput = probe.Input();
    const InputBIR enrolledInput = enrolled.Input();
    const uint32_t level = 2;
    uint32_t matched = 0;
    uint32_t farWord = 0;
    MatchOutcome outcome{};
    MatchOutcome* const outcomeAt = &outcome;
    EXPECT_EQ(ZelMatch_VerifyMatch(host, &level, nullptr, nullptr, &probeInput, &enrolledInput, nullptr,
                                   &matched, &farWord, nullptr, nullptr, &outcomeAt),
              kZelOk);
    // The export writes the score as the raw bits of a float. Converting the number instead would
    // turn a score of 0.5, stored as 0x3F000000, into 1056964608.
    lastScore = std::bit_cast<float>(farWord);
    return matched != 0;
  }

  Host host{kBeamSensor};
  float lastScore = 0;
  const palm::Palm owner{1};
  const palm::Palm stranger{2};
};

TEST_F(HandPoseExports, ATiltedHandVerifiesAndAStrangerDoesNot) {
  // Indexed by the mode itself, 1 or 2, hence three places; place 0 stays zero.
  std::array<float, 3> scores{};
  for (const uint32_t mode : {kPostureModel, kHandBox}) {
    SCOPED_TRACE(mode);
    SetCorrectionMode(mode);
    const example::Record enrolled = EnrolOwner();
    EXPECT_TRUE(Verifies(enrolled, Present(owner, kTilted)));
    // Kept before the stranger is compared, because each call of Verifies overwrites lastScore.
    scores[mode] = lastScore;
    EXPECT_FALSE(Verifies(enrolled, Present(stranger, kTilted)));
  }
  EXPECT_GT(scores[kPostureModel], scores[kHandBox] + 0.03) << "only the posture model undoes the tilt";
}

TEST_F(HandPoseExports, AHostPoseTakesThePlaceOfTheEstimateAndOfItsCheck) {
  SetCorrectionMode(kPostureModel);
  const example::Record enrolled = EnrolOwner();
  constexpr palm::Pose kSteep{.tiltX = 18};
  {
    // The block ends this run before Verifies opens another. Without a host pose the steep frame
    // is rejected, which shows that the later acceptance comes from the supplied pose.
    const example::Run run(host, kZelProcessVerify);
    EXPECT_FALSE(Probe(Present(owner, kSteep)).Accepted());
  }
  // The first angle repeats the 18 of kSteep, and the four beam distances average 55. The block
  // below holds just a pointer to this pose, so it has to outlive the calls that use it.
  const ZelHandPose pose{.position = {3, 0, 2},
                         .angles = {18, 0, 0},
                         .scale = 1.1,
                         .handClass = -1,
                         .measuredBeamCount = 4,
                         .beamDistances = {50.1, 50.1, 59.9, 59.9}};
  const HostCaptureData supplied{.flags = kZelHostPose, .pose = &pose};
  EXPECT_TRUE(Verifies(enrolled, Present(owner, kSteep), supplied));
  // The supplied pose gets the frame accepted, but the comparison still has to tell the two hands
  // apart.
  EXPECT_FALSE(Verifies(enrolled, Present(stranger, kSteep), supplied));
}

TEST_F(HandPoseExports, AHostsHandBoxDecidesWhatIsCutOut) {
  SetCorrectionMode(kHandBox);
  // Makes a box 270 wide and 270 high: a left edge of 195 gives 195 to 465 across and 110 to 380
  // down.
  const auto boxAt = [](int left) {
    return ZelHandPose{.scale = 1, .handBox = {left, left + 270, 110, 380}};
  };
  const ZelHandPose palmBox = boxAt(195);
  const HostCaptureData supplied{.flags = kZelHostPoseWithBox, .pose = &palmBox};
  // Declared outside the block so that the templates outlive the enrolment, which must end before
  // Verifies starts a run.
  example::Record enrolled(host);
  {
    example::Enrolment enrolment(host);
    for (int seed = 0; seed < 4 && !enrolment.Finished(); ++seed) {
      // Set again before each frame, so that the test doesn't depend on a box lasting beyond one.
      ASSERT_EQ(host.SetParameter(kZelParamHostCaptureData, supplied), kZelOk);
      enrolment.Present(Present(owner, {}, seed));
    }
    ASSERT_TRUE(enrolment.Finished());
    enrolled = enrolment.MakeTemplates().templates;
  }
  EXPECT_TRUE(Verifies(enrolled, Present(owner, {.tiltX = 5}), supplied));
  EXPECT_FALSE(Verifies(enrolled, Present(stranger, {.tiltX = 5}), supplied));

  // Shifted by 105, the box spans 300 to 570 and shares 165 of its 270 columns with the enrolled
  // one. Verifies still expects the probe to be accepted, so the refusal must come from the
  // comparison.
  const ZelHandPose movedBox = boxAt(195 + 105);
  EXPECT_FALSE(
      Verifies(enrolled, Present(owner, {.tiltX = 5}), {.flags = kZelHostPoseWithBox, .pose = &movedBox}));
}

// A frame that its pose cuts out is not compared with the one before: a still hand is rated at once, even
// where the stability test would let no frame through.
TEST_F(HandPoseExports, AFrameCutOutByItsPoseIsRatedAtItsFirstCall) {
  const ZelHandPose palmBox{.scale = 1, .handBox = {195, 465, 110, 380}};
  const HostCaptureData box{.flags = kZelHostPoseWithBox, .pose = &palmBox};
  const example::Capture capture = Present(owner, kTilted);
  const InputBIR input = capture.Input();
  struct Case {
    uint32_t mode;
    const HostCaptureData* supplied;
    uint32_t firstGuidance;
  };
  // Hand box mode appears twice: the mode alone doesn't spare a frame the stability test, the
  // supplied box does. The posture model needs nothing from the host.
  const Case cases[] = {{0, nullptr, kZelGuidanceHoldStill},
                        {kPostureModel, nullptr, kZelGuidanceNone},
                        {kHandBox, &box, kZelGuidanceNone},
                        {kHandBox, nullptr, kZelGuidanceHoldStill}};
  for (const uint32_t threshold : {20U, 0U}) {
    ASSERT_EQ(ZelMatch_SetFlags(host, kZelFlagStabilityThreshold, threshold), kZelOk);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "threshold " << threshold << ", mode " << c.mode
                                      << (c.supplied != nullptr ? ", a hand box" : ""));
      SetCorrectionMode(c.mode);
      // A new run for each case makes the call below the first of its run, with no earlier frame
      // in it.
      const example::Run run(host, kZelProcessVerify);
      if (c.supplied != nullptr) {
        ASSERT_EQ(host.SetParameter(kZelParamHostCaptureData, *c.supplied), kZelOk);
      }
      example::Record probe(host);
      ASSERT_EQ(ZelMatch_Process(host, &input, probe.Output()), kZelOk);
      EXPECT_EQ(probe.Status().guidance, c.firstGuidance);
      EXPECT_EQ(probe.Accepted(), c.firstGuidance == kZelGuidanceNone);
    }
  }
}

TEST_F(HandPoseExports, HostilePosesEndWithACode) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  constexpr std::array kNumbers{0.0,
                                1.0,
                                -1.0,
                                55.0,
                                -55.0,
                                90.0,
                                1e-300,
                                1e9,
                                -1e300,
                                kInfinity,
                                std::numeric_limits<double>::quiet_NaN()};
  constexpr std::array kIntegers{0, 1, -1, 2, 4, 300, 479, 639, INT32_MAX, INT32_MIN};
  // The fixed seed makes a failing round repeatable. Draws follow the order of the fields below,
  // so adding or moving a drawn field changes the poses of all that comes after it.
  Random random(5);
  const auto pick = [&](const auto& choices) {
    return choices[random.Int(0, static_cast<int>(choices.size()) - 1)];
  };
  // Replaces about one number in four, so most poses mix sound and absurd values and can get past
  // a check that looks at a single field. The integers below are always drawn from the list.
  const auto spoil = [&](double sound) { return random.Chance(0.25) ? pick(kNumbers) : sound; };

  const example::Capture capture = Present(owner, {});
  const InputBIR input = capture.Input();
  for (int round = 0; round < 24; ++round) {
    SetCorrectionMode(round % 2 == 0 ? kPostureModel : kHandBox);
    const ZelHandPose pose{.position = {spoil(0), spoil(0), spoil(4)},
                           .angles = {spoil(0), spoil(0), spoil(0)},
                           .scale = spoil(1),
                           .side = pick(kIntegers),
                           .measuredBeamCount = pick(kIntegers),
                           .beamDistances = {spoil(55), spoil(55), spoil(55), spoil(55)},
                           .handBox = {pick(kIntegers), pick(kIntegers), pick(kIntegers), pick(kIntegers)}};
    const example::Run run(host, kZelProcessVerify);
    // Setting even an absurd pose must succeed; an error may show up only when a frame is
    // processed.
    ASSERT_EQ(
        host.SetParameter(kZelParamHostCaptureData, HostCaptureData{.flags = kZelHostPose, .pose = &pose}),
        kZelOk);
    example::Record probe(host);
    // The second call repeats the frame, so the same pose is also met when a frame has gone
    // before.
    for (int frame = 0; frame < 2; ++frame) {
      const uint32_t code = ZelMatch_Process(host, &input, probe.Output());
      EXPECT_TRUE(code == kZelOk || code == kZelErrorProcessing) << round << ": " << code;
    }
  }
}

}  // namespace
}  // namespace kel::test
