/*
 * Checks how the measured distance and the estimated posture of a hand decide whether a capture
 * goes on. Present measures the distance from a spot image and returns the matching palm image;
 * the engine keeps that distance for the captures that follow. Tests then vary the pose mode, the
 * image or the host data and compare verdicts or template bytes.
 */
#include <array>

#include "engine_fixture.h"
#include "support/posed_hand.h"

namespace kel {
namespace {

using test::ViewOf;

class HandPoseStageTest : public test::EngineTest {
 protected:
  static constexpr uint32_t kBeamSensor = 3;

  // The posture stage needs the sensor geometry. With correction mode 1 and no geometry, a capture
  // fails outright, as FailsWithoutASensorGeometry shows.
  HandPoseStageTest() {
    engine.SetMatchMode(kBeamSensor);
    EXPECT_TRUE(
        engine.SetSensorGeometry(palm::kWideAngleCamera.Calibration(), palm::Calibration(palm::MakeBeams())));
    EXPECT_TRUE(engine.SetCorrectionMode(1));
  }

  /// Measures the hand's distance, and returns its image.
  Image Present(const palm::Pose& pose) {
    // One shot serves both renderings, so the measured distance belongs to the very pose in the
    // palm image.
    const palm::Shot shot = palm::ShotAt(pose, 1, palm::kWideAngleCamera);
    EXPECT_TRUE(engine.MeasureSpotDistance(ViewOf(palm::RenderDistanceImage(hand, shot))));
    // Returns an image with its own pixels, since the rendering is a temporary and tests paint on
    // the result.
    return Image(ViewOf(palm::Render(hand, shot)));
  }

  int Verdict(ImageView image) { return static_cast<int>(engine.ProcessCapture({image}).value().verdict); }

  Bytes TemplateOf(ImageView image) {
    // Verdict 0 is an accepted capture; without it there would be no template to read.
    EXPECT_EQ(Verdict(image), 0);
    const ByteView stream = engine.GetCaptureTemplate().value();
    return {stream.begin(), stream.end()};
  }

  const palm::Palm hand{1};
};

TEST_F(HandPoseStageTest, TheModeDecidesWhichCapturesGoOnWithoutAPose) {
  // The verdicts in modes 0 to 3. These palms are all good enough to go on with.
  const auto verdictsOf = [&](ImageView image) {
    std::array<int, 4> verdicts{};
    for (uint32_t mode = 0; mode < verdicts.size(); ++mode) {
      EXPECT_TRUE(engine.SetHandPoseMode(mode));
      verdicts[mode] = Verdict(image);
    }
    return verdicts;
  };
  // Has to come before the first Present, because a measured distance stays with the engine and
  // would serve this image too.
  const palm::Image unmeasured = palm::Render(hand, {.camera = palm::kWideAngleCamera});
  EXPECT_EQ(verdictsOf(ViewOf(unmeasured)), (std::array{1, 1, 1, 0}));

  Image mitten = Present({});
  // Blanks the 200 columns on the left; the next call fills columns 200 to 479 of the top 125 rows
  // with grey.
  test::FillBox(mitten, {0, 0, 200, 480}, 0);
  test::FillBox(mitten, {200, 0, 280, 125}, 130);
  EXPECT_EQ(verdictsOf(mitten), (std::array{1, 0, 0, 0}));

  Image thumbless = Present({.y = -8});
  test::FillBox(thumbless, {0, 0, 205, 480}, 0);
  EXPECT_EQ(verdictsOf(thumbless), (std::array{19, 19, 0, 0}));

  EXPECT_EQ(verdictsOf(Present({.tiltX = 18})), (std::array{1, 1, 1, 1})) << "a bad posture is never waived";

  // Stays set from here on, so this case comes last.
  engine.SetHandPoseOptionB(220);
  EXPECT_EQ(verdictsOf(Present({})), (std::array{9, 9, 9, 0}));
  // Refusals on account of posture are verdicts and not failures, so nothing is reported.
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(HandPoseStageTest, EnrolmentWantsABetterDistance) {
  const Image distant = Present({.distance = 67});
  EXPECT_EQ(Verdict(distant), 0);
  // The same image passes as an ordinary capture, so distance 67 is within the wider limit and
  // outside the one for enrolment.
  EXPECT_EQ(engine.ProcessEnrollCapture({distant}).value().verdict, CaptureVerdict::kNoPalm);
}

TEST_F(HandPoseStageTest, FailsWithoutASensorGeometry) {
  engine.ClearSensorGeometry();
  EXPECT_FALSE(engine.ProcessCapture({ViewOf(RenderPalm(1, 1))}));
  ExpectReport(36, 4);
}

TEST_F(HandPoseStageTest, APoseEstimatedAheadServesTheNextCapture) {
  const Image image = Present({.tiltX = 6});
  const Bytes ordinary = TemplateOf(image);

  const HostPoseOutcome outcome = engine.EstimateHostPose(image, {.prepare = true, .estimate = true}).value();
  EXPECT_NEAR(outcome.pose.value().angles[0], 6, 2);
  EXPECT_EQ(engine.GetHostCaptureData().value().flags, 7U);
  // Nothing is drawn in the image passed here, so equal bytes prove that picture and pose both
  // came from the host data prepared above.
  EXPECT_EQ(TemplateOf(Image(image.GetSize())), ordinary);

  const HostPoseOutcome refused =
      engine.EstimateHostPose(Image({320, 240}), {.prepare = true, .estimate = true}).value();
  EXPECT_EQ(refused.result, 1);
  // After the refused image the flags drop from 7 to 1, so nothing from the earlier estimate
  // remains to be used.
  EXPECT_EQ(engine.GetHostCaptureData().value().flags, 1U);
}

TEST_F(HandPoseStageTest, AnEstimateNeverServesAsAHandBox) {
  ASSERT_TRUE(engine.SetCorrectionMode(2));
  const Image image = Present({});
  ASSERT_TRUE(engine.EstimateHostPose(image, {}));
  const Bytes withoutPose = TemplateOf(image);

  // Requires that a pose was in fact estimated; otherwise the equal templates below would prove
  // nothing.
  ASSERT_TRUE(engine.EstimateHostPose(image, {.estimate = true}).value().pose);
  EXPECT_EQ(TemplateOf(image), withoutPose);
  // Clears the host data, which must make no difference either.
  ASSERT_TRUE(engine.SetHostCaptureData({}));
  EXPECT_EQ(TemplateOf(image), withoutPose);
}

}  // namespace
}  // namespace kel
