// `kZelFlagDetectorChecks`: the blob check and the region check, as a host sees them.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <span>
#include <vector>

#include "captures.h"
#include "host.h"
#include "host/enrolment.h"
#include "host/probe.h"
#include "host/session.h"
#include "support/beam_sensor.h"
#include "support/planted_lines.h"

namespace kel::test {
namespace {

constexpr uint8_t kNoBlob = 1;
constexpr uint8_t kBlobFound = 2;

struct Rating {
  bool accepted = false;
  HistoryEntry logged{};
  std::vector<uint8_t> lines;
};

Rating Rate(const palm::Image& image, uint32_t checks, const palm::Image& ambient = {}) {
  Host host;
  EXPECT_EQ(ZelMatch_SetFlags(host, kZelFlagDetectorChecks, checks), kZelOk);
  EXPECT_EQ(ZelMatch_SetFlags(host, kZelFlagUseAmbientImage, !ambient.pixels.empty()), kZelOk);
  Rating rating;
  {
    const example::Run run(host, kZelProcessVerify);
    const example::Capture capture(example::Planes{.palm = image.pixels, .ambient = ambient.pixels});
    const example::Record probe = example::ProcessProbe(host, capture);
    rating.accepted = probe.Accepted();
    if (rating.accepted) rating.lines.assign(probe.Blocks().at(0).begin(), probe.Blocks().at(0).end());
  }
  const ProcessLog& log = host.processLogs.at(0);
  rating.logged = log.history[log.captureCount - 1];
  EXPECT_TRUE(host.TakeErrorDetails().empty());
  return rating;
}

TEST(DetectorChecks, ACleanCaptureGivesTheSameProbeWithAndWithout) {
  const palm::Image image = palm::Render(palm::Palm(2));
  const Rating checked = Rate(image, kZelDetectorCheckBlob | kZelDetectorCheckRegion);
  ASSERT_TRUE(checked.accepted);
  EXPECT_EQ(checked.logged.blobState, kNoBlob);
  EXPECT_EQ(checked.lines, Rate(image, 0).lines);
}

TEST(DetectorChecks, APlantedBlobIsLoggedAndCutAway) {
  const palm::Image image = palm::Render(PalmWithFingerStrokes(2));
  const Rating checked = Rate(image, kZelDetectorCheckBlob);
  ASSERT_TRUE(checked.accepted);
  EXPECT_EQ(checked.logged.blobState, kBlobFound);
  EXPECT_GT(checked.logged.blobRatio, 0);
  EXPECT_NE(checked.lines, Rate(image, 0).lines);
}

TEST(DetectorChecks, ACaptureWithLittleBesidesTheBlobIsRefused) {
  // So low in the image, the roots of the fingers are much of what can be seen of the palm.
  const palm::Image image = palm::Render(PalmWithFingerStrokes(1), {.pose = {.y = 50, .distance = 62}});
  EXPECT_TRUE(Rate(image, 0).accepted);
  const Rating checked = Rate(image, kZelDetectorCheckBlob);
  EXPECT_FALSE(checked.accepted);
  EXPECT_EQ(checked.logged.guidance, kZelGuidanceOffBottom);
  EXPECT_EQ(checked.logged.blobState, kBlobFound);
}

TEST(DetectorChecks, APlantedBlobCountsAgainstTheSamplesOfAnEnrolment) {
  constexpr uint32_t kBlobObjection = 64;
  const example::Capture capture = CaptureOf(palm::Render(PalmWithFingerStrokes(2)));
  for (const uint32_t checks : {0U, uint32_t{kZelDetectorCheckBlob}}) {
    const Host host(kZelSensorBeams);
    ASSERT_EQ(host.SetParameter(kZelParamCameraCalibration, RenderedCalibration()), kZelOk);
    ZelMatch_SetFlags(host, kZelFlagTemplateFormat, 1);
    ZelMatch_SetFlags(host, kZelFlagEnrolLineMapMode, 1);
    ZelMatch_SetFlags(host, kZelFlagSampleSlots, 1);
    ZelMatch_SetFlags(host, kZelFlagDetectorChecks, checks);
    example::Enrolment enrolment(host);
    for (int sample = 0; sample < 3; ++sample) enrolment.Present(capture);
    ASSERT_TRUE(enrolment.Finished());
    const auto words = host.GetParameter<std::array<uint32_t, 4>>(kZelParamSampleFlags);
    for (const uint32_t flags : std::span(words).subspan(1)) {
      EXPECT_EQ((flags & kBlobObjection) != 0, checks != 0);
    }
  }
}

TEST(DetectorChecks, TheRegionCheckTakesClosedFingersOutOfThePalm) {
  // A strip of skin, slit from above like four fingers held together.
  palm::Image image = palm::Render(palm::Palm(1), palm::ShotAt({.distance = 30}, 1));
  const palm::Image dark(image.width, image.height, 3);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (std::abs(x - 320) > 130 || (y < 150 && (x - 190) % 65 < 6)) image.At(x, y) = dark.At(x, y);
    }
  }
  const Rating plain = Rate(image, 0, dark);
  const Rating checked = Rate(image, kZelDetectorCheckRegion, dark);
  ASSERT_TRUE(plain.accepted && checked.accepted);
  EXPECT_GT(checked.logged.cropBox[1], plain.logged.cropBox[1] + 20);
  EXPECT_LT(checked.logged.cropBox[3], plain.logged.cropBox[3] - 20);
}

}  // namespace
}  // namespace kel::test
