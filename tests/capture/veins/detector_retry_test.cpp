// The checks that rest on the detector, and the second attempt that they ask for.
#include <gtest/gtest.h>

#include "geometry/detector/built_in_models.h"
#include "support/extraction_rig.h"
#include "support/planted_lines.h"
#include "support/rendered_sensor.h"

namespace kel {
namespace {

using test::ExtractionRig;

// Passes one frame as both the lit and the raw lit image. Params and context stay in the rig, so
// successive calls differ only by what the test changes between them.
std::optional<FrameVerdict> Extract(ExtractionRig& rig, const palm::Image& lit) {
  return rig.Extract({.lit = test::ViewOf(lit), .rawLit = test::ViewOf(lit)});
}

// The pixels of the palm mask that `other` also has.
int Overlap(const Image& palmMask, const Image& other) {
  int count = 0;
  // Goes by the size of `other`, so an empty mask overlaps nowhere; the palm mask must have at
  // least as many pixels. Any nonzero value counts as set.
  for (size_t i = 0; i < other.Pixels().size(); ++i) count += palmMask.Pixels()[i] && other.Pixels()[i];
  return count;
}

TEST(DetectorRetry, LinesUpTheFingersTakeTheFingersOutOfThePalm) {
  const palm::Image image = palm::Render(test::PalmWithFingerStrokes(2));
  ExtractionRig rig;
  ASSERT_EQ(Extract(rig, image), FrameVerdict::kAccepted);
  // Copied, since the next extraction writes its own mask into the context.
  const Image uncheckedPalm = rig.context.handMask;
  const Bytes unchecked = rig.result.templateBytes;

  rig.params.blobCheckSwitch = true;
  rig.params.detectorModel = GetDetectorModel(0).value();
  ASSERT_EQ(Extract(rig, image), FrameVerdict::kAccepted);
  EXPECT_GT(rig.result.blobRatio, 0);
  // The blob must have lain in the first palm, or its absence from the second would prove nothing.
  EXPECT_GT(Overlap(uncheckedPalm, rig.result.blobMask), 50);
  EXPECT_EQ(Overlap(rig.context.handMask, rig.result.blobMask), 0);
  EXPECT_NE(rig.result.templateBytes, unchecked);
  EXPECT_FALSE(rig.error.set);

  // A model that cannot be used is no failure, and checks nothing.
  rig.params.detectorModel = rig.params.detectorModel.first(1000);
  ASSERT_EQ(Extract(rig, image), FrameVerdict::kAccepted);
  EXPECT_EQ(rig.result.blobRatio, 0);
  EXPECT_EQ(rig.result.templateBytes, unchecked);
}

TEST(DetectorRetry, TheVerdictIsThatOfTheSecondAttempt) {
  // Without the roots of its fingers, this palm lies too low in the image.
  const palm::Image image = palm::Render(test::PalmWithFingerStrokes(2), {.pose = {.y = 18, .distance = 62}});
  ExtractionRig rig;
  // Accepted while the check is off, so the refusal below can only come from the attempt made
  // after the check.
  EXPECT_EQ(Extract(rig, image), FrameVerdict::kAccepted);
  rig.params.blobCheckSwitch = true;
  rig.params.detectorModel = GetDetectorModel(1).value();
  EXPECT_EQ(Extract(rig, image), FrameVerdict::kOffBottom);
}

TEST(DetectorRetry, APalmRegionThatStopsShortOfTheOutlineIsFoundAgainWithWeights) {
  palm::PalmOptions roughEdge;
  // Five columns of marks, x = 33 to 45, with 31 marks each from y = -45 to 45, roughen one side
  // of the palm.
  for (int x = 33; x < 48; x += 3) {
    for (int y = -45; y <= 45; y += 3) roughEdge.marks.push_back({{1.0 * x, 1.0 * y}, 1.3, 70});
  }
  const palm::Shot shot = palm::ShotAt({}, 1, palm::kWideAngleCamera);
  const palm::Image image = palm::Render(palm::Palm(1, roughEdge), shot);
  ExtractionRig rig;
  rig.captureParams.sensorGeometry = test::GeometryOf();
  // The context is built again because the sensor geometry goes into its setup.
  rig.context = SetupCaptureContext({640, 480}, rig.captureParams, rig.error).value();
  ASSERT_EQ(Extract(rig, image), FrameVerdict::kAccepted);
  const Image uncheckedPalm = rig.context.handMask;

  rig.params.regionCheckSwitch = true;
  rig.params.detectorModel = GetDetectorModel(1).value();
  ASSERT_EQ(Extract(rig, image), FrameVerdict::kAccepted);
  ASSERT_FALSE(rig.context.weightImage.Empty());
  const palm::Point onRoughEdge = palm::Project({42, 0}, shot);
  // The weight image has a quarter of the frame's resolution. The point at x = 42 lies among the
  // marks, whereas (80, 60), the middle of a 640 by 480 frame, must carry no weight.
  EXPECT_GT(rig.context.weightImage(Round(onRoughEdge.x / 4), Round(onRoughEdge.y / 4)), 0);
  EXPECT_EQ(rig.context.weightImage(80, 60), 0);
  EXPECT_GT(Overlap(rig.context.handMask, rig.context.weightImage),
            Overlap(uncheckedPalm, rig.context.weightImage) + 100);

  ASSERT_EQ(Extract(rig, palm::Render(palm::Palm(1), shot)), FrameVerdict::kAccepted);
  // The check is still switched on, so this shows that a smooth palm gets no weights and inherits
  // none from the capture before.
  EXPECT_TRUE(rig.context.weightImage.Empty());
}

}  // namespace
}  // namespace kel
