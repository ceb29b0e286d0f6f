/*
 * Runs DetectPalmRegion on rendered hands, random blobs, undersized images and refused
 * allocations. Hands are rendered at full frame size and reduced by kScale before detection, so
 * expected points, which are projected in frame pixels, are divided by kScale before a mask is
 * read. A frame without a usable palm still yields a region with a verdict; an unusable argument
 * yields no region and fills the error record; refused memory does the latter and also throws.
 */
#include "capture/palm/palm_region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "base/numeric.h"
#include "imaging/ambient.h"
#include "imaging/resize.h"
#include "support/images.h"
#include "support/memory_watch.h"
#include "support/rendered.h"

namespace kel {
namespace {

constexpr int kScale = 4;

Image Reduced(const palm::Image& frame) { return DecimateImage(test::ViewOf(frame), kScale, kScale); }

// A point outside the mask counts as not covered. Rounding down matters at the left and top edge:
// x = -1 gives -0.25 and then -1, which Contains refuses, whereas truncation would give column 0.
bool Covers(const Image& mask, palm::Point inFrame) {
  const int x = Floor(inFrame.x / kScale);
  const int y = Floor(inFrame.y / kScale);
  return mask.Contains(x, y) && mask(x, y) != 0;
}

void ExpectPalmOf(const palm::Palm& hand, const palm::Shot& shot, const PalmRegion& region) {
  // The verdict comes first because a refused frame has an empty palmMask, which the reads below
  // could not index. A failed assertion leaves this helper only; the calling test goes on.
  ASSERT_EQ(region.verdict, FrameVerdict::kAccepted);
  for (int degrees = 0; degrees < 360; degrees += 30) {
    const palm::Point onPalm{28 * std::cos(degrees * kPi / 180), 28 * std::sin(degrees * kPi / 180)};
    EXPECT_TRUE(Covers(region.palmMask, palm::Project(onPalm, shot))) << degrees;
  }
  const palm::Landmarks marks = palm::ProjectLandmarks(hand, shot);
  EXPECT_FALSE(Covers(region.palmMask, marks.thumbTip));
  // Row 2 of the reduced mask stands for frame rows 8 to 11.
  EXPECT_EQ(std::ranges::count(region.palmMask.Row(2), kMaskSet), 0) << "fingers";

  const Image skin = Reduced(palm::RenderSilhouette(hand, shot));
  int background = 0;
  for (size_t i = 0; i < skin.Pixels().size(); ++i) {
    if (region.palmMask.Pixels()[i] != 0 && skin.Pixels()[i] == 0) ++background;
  }
  // The division is in whole numbers: a mask of 4019 pixels gives a limit of 200, so at most 199
  // of them may lie on background.
  EXPECT_LT(background, std::ranges::count(region.palmMask.Pixels(), kMaskSet) / 20);
  EXPECT_GT(std::abs(region.ellipse.angle), kPi / 3) << "the palm stands upright";
}

TEST(PalmRegion, CoversThePalmOfARenderedHandOnEveryRoad) {
  CaptureParams withGeometry;
  withGeometry.sensorGeometry.emplace();
  for (int seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    const palm::Palm hand(seed);
    palm::Shot shot = palm::RandomShot(seed);
    ErrorRecord error;
    const Image inTheDark = Reduced(palm::Render(hand, shot));
    ExpectPalmOf(hand, shot, DetectPalmRegion({inTheDark}, kScale, false, {}, error).value());

    // The lighting changes only after the dark frame is rendered. Lit and ambient frame then share
    // one shot, so the subtraction compares the same hand in the same place.
    shot.lighting.ambientBackground = 60;
    shot.lighting.ambientOnHand = 20;
    const Image lit = Reduced(palm::Render(hand, shot));
    const Image difference = SubtractAmbient(lit, Reduced(palm::RenderAmbient(hand, shot)));
    ExpectPalmOf(hand, shot, DetectPalmRegion({lit, difference}, kScale, false, {}, error).value());
    ExpectPalmOf(hand, shot, DetectPalmRegion({lit, difference}, kScale, false, withGeometry, error).value());
  }
}

TEST(PalmRegion, AnyImageGetsAVerdictAndNoRecord) {
  test::Random random(1);
  std::set<FrameVerdict> seen;
  for (int round = 0; round < 300; ++round) {
    // Noisy, striped or plain blobs anywhere, against any smallest hand.
    const Size size{random.Int(106, 170), random.Int(40, 130)};
    const palm::Point centre{random.Real(0, size.width), random.Real(0, size.height)};
    const double radius = random.Real(0, 130);
    const int noise = random.Chance(0.5) ? 0 : random.Int(0, 100);
    const int stripes = random.Int(2, 400);
    const Image image = test::MakePlane(size, [&](int x, int y) {
      // Leaves out one diagonal in every `stripes`: with 2 every second one is dark, while near
      // 400 only x + y = 1 is, as the sums stay below 300.
      const bool onBlob = std::hypot(x - centre.x, y - centre.y) < radius && (x + y) % stripes != 1;
      return (onBlob ? 150 : 0) + random.Int(0, noise);
    });
    const Image other = test::RandomMask(random, size, 0.95);
    const auto sometimes = [&](const Image& plane) {
      return random.Chance(0.4) ? plane.View() : ImageView();
    };
    CaptureParams params;
    params.minHandSize = {random.Int(16, 200), random.Int(16, 200)};
    if (round % 2 == 0) params.sensorGeometry.emplace();

    ErrorRecord error;
    const auto region = DetectPalmRegion({image, sometimes(image), sometimes(other), sometimes(other)},
                                         kScale, random.Chance(0.5), params, error);
    ASSERT_TRUE(region) << round;
    EXPECT_FALSE(error.set);
    EXPECT_EQ(region->dilatedHandMask.GetSize(), size);
    EXPECT_EQ(region->palmMask.Empty(), region->verdict != FrameVerdict::kAccepted);
    seen.insert(region->verdict);
  }
  // Depends on the fixed seed and the ranges above: a change to either may leave a verdict
  // unreached.
  EXPECT_EQ(seen.size(), 8U) << "every verdict of this stage";
}

TEST(PalmRegion, RefusesImagesTooSmallForItsSteps) {
  const struct {
    Size size;
    bool withDifference;
    int file;
    ErrorCode code;
  } cases[] = {{{11, 120}, true, 25, ErrorCode::kInvalidArgument},
               {{105, 120}, false, 25, ErrorCode::kInvalidArgument},
               {{15, 120}, true, 23, ErrorCode::kNotPossible}};
  test::Random random(2);
  CaptureParams params;
  params.minHandSize = {32, 32};
  for (const auto& c : cases) {
    const Image image = test::RandomImage(random, c.size);
    ErrorRecord error;
    EXPECT_FALSE(DetectPalmRegion({image, c.withDifference ? image.View() : ImageView()}, kScale, true,
                                  params, error));
    EXPECT_EQ(static_cast<int>(error.file), c.file);
    EXPECT_EQ(error.code, c.code);
  }
}

TEST(PalmRegion, RefusedMemoryIsRecordedAndLeaksNothing) {
  // Made before the watch starts, so that rendering and reducing are not counted as requests of
  // the detection.
  const Image image = Reduced(palm::Render(palm::Palm(1)));
  const test::MemoryWatch memory;
  ErrorRecord error;
  ASSERT_TRUE(DetectPalmRegion({image}, kScale, false, {}, error));
  const int64_t requests = memory.Requests();
  // Refuses requests 1, 6, 11 and so on, each in a fresh run, up to the number that the successful
  // run made.
  for (int64_t n = 1; n <= requests; n += 5) {
    const test::RefusedAllocation refusal(n);
    EXPECT_THROW(DetectPalmRegion({image}, kScale, false, {}, error), std::bad_alloc);
    EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kOutOfMemory);
  }
  EXPECT_TRUE(memory.Balanced());
}

}  // namespace
}  // namespace kel
