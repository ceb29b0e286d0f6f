/*
 * Runs frames through a capture context and checks the verdict together with the state left
 * behind. Set-up fixes the grid sizes, and an accepted frame ends as a cut-out in the working
 * images. The context carries the frame to compare with, the history and the hand pose from one
 * call to the next, so a verdict can depend on earlier frames. Crop boxes and the stability test
 * are also tried on their own.
 */
#include "capture/context/frame_processing.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "capture/frame/hand_placement.h"
#include "capture/frame/stability.h"
#include "geometry/correction/posture_correction.h"
#include "support/images.h"
#include "support/rendered_sensor.h"
#include "support/true_pose.h"

namespace kel {
namespace {

using enum FrameVerdict;

constexpr Size kFrame{640, 480};
constexpr Size kReduced{160, 120};

TEST(CaptureContext, SetUpSizesTheGrids) {
  ErrorRecord error;
  CaptureParams params;
  // The reduced grid is a quarter of the region: 640 / 4 = 160 here, and 684 / 4 = 171 with the
  // wider region of the default intrinsics.
  EXPECT_EQ(SetupCaptureContext(kFrame, params, error)->crop, (CropBox{kReduced, {0, 0, 160, 120}, kFrame}));
  params.cameraIntrinsics = GetDefaultCameraIntrinsics();
  EXPECT_EQ(SetupCaptureContext(kFrame, params, error)->crop,
            (CropBox{{171, 120}, {0, 0, 171, 120}, {684, 480}}));
  params.correctionMode = CorrectionMode::kPostureModel;
  EXPECT_EQ(SetupCaptureContext(kFrame, params, error)->ReducedSize(), kFrame);
}

TEST(CaptureContext, SetUpRefusesTinyFramesAndAbsurdIntrinsics) {
  const auto codeOf = [](Size frame, const CaptureParams& params) {
    ErrorRecord error;
    EXPECT_FALSE(SetupCaptureContext(frame, params, error));
    return error.code;
  };
  CaptureParams params;
  EXPECT_EQ(codeOf({10, 10}, params), ErrorCode::kNotPossible);
  EXPECT_EQ(codeOf({1, 100}, params), ErrorCode::kInvalidArgument);
  params.cameraIntrinsics = GetDefaultCameraIntrinsics();
  for (const double width : {-684.0, 1e12, std::numeric_limits<double>::quiet_NaN()}) {
    params.cameraIntrinsics->regionWidth = width;
    EXPECT_EQ(codeOf(kFrame, params), ErrorCode::kInvalidArgument) << width;
  }
}

TEST(CaptureContext, OutsideMaskOnlyEverNarrows) {
  ErrorRecord error;
  CaptureContext context = SetupCaptureContext(kFrame, {}, error).value();
  ASSERT_TRUE(RestrictOutsideMask(KeptPixels::kSet, test::WithBox(Image(kReduced), {10, 10, 50, 50}), context,
                                  error));
  ASSERT_TRUE(RestrictOutsideMask(KeptPixels::kClear, test::WithBox(Image(kReduced), {0, 0, 30, 120}),
                                  context, error));
  // The first call leaves columns 10 to 59, and the second takes 0 to 29 away from those, so 30 to
  // 59 remain. It narrows the earlier mask and does not replace it.
  EXPECT_EQ(context.outsideMask, test::WithBox(Image(kReduced), {30, 10, 30, 50}));
}

TEST(CropBox, AddsAMarginAndFitsTheOutput) {
  const auto fromMask = [](Box palm) { return CropBoxFromMask(palm, kReduced, 4, {}); };
  // A margin of 2 on each side turns 44 by 50 into 48 by 54, and the output is four times that. In
  // the next case the margin would reach column -1 and row 122, so the box is clipped to the grid
  // before it is scaled.
  EXPECT_EQ(fromMask({50, 40, 44, 50}), (CropBox{kReduced, {48, 38, 48, 54}, {192, 216}}));
  EXPECT_EQ(fromMask({1, 70, 44, 50}), (CropBox{kReduced, {0, 68, 47, 52}, {188, 208}}));
  // The margin grows to 110 × 2 / 70 = 3, and 54 rows shrink by 70 / 116 to 33.
  EXPECT_EQ(fromMask({20, 40, 110, 50}), (CropBox{kReduced, {17, 38, 116, 54}, {280, 132}}));
  EXPECT_EQ(fromMask({40, 5, 50, 110}), (CropBox{kReduced, {38, 2, 54, 116}, {132, 280}}));
  EXPECT_FALSE(fromMask({50, 40, 41, 50}));

  // The surface is given in frame pixels. Unlike a box from a mask, this one may run past the
  // grid: it begins at column -4 and ends at 73 + 53 = 126, beyond the 120 rows.
  EXPECT_EQ(CropBoxFromSurface({{-5, 300}, {190, 490}}, kReduced, 4, {}),
            (CropBox{kReduced, {-4, 73, 55, 53}, {220, 212}}));
  EXPECT_FALSE(CropBoxFromSurface({{-1e300, 0}, {1e300, 200}}, kReduced, 4, {}));
  CaptureParams hugeMargin;
  hugeMargin.cropMargin = INT_MAX;
  EXPECT_EQ(CropBoxFromMask({50, 40, 44, 50}, kReduced, 4, hugeMargin)->box, (Box{0, 0, 160, 120}));
}

TEST(Stability, CountsOnlyTheHandAndIncludesTheThreshold) {
  const Image mask = test::WithBox(test::WithBox(Image(kReduced), {10, 10, 5, 5}), {150, 10, 10, 5});
  const Image previous(kFrame, 100);
  // The boxes are those of the mask times 4. Everything else is 0 against 100 in the previous
  // frame, a large change that must not count.
  const auto frame = [](uint8_t hand) {
    return test::WithBox(test::WithBox(Image(kFrame), {40, 40, 20, 20}, hand), {600, 40, 40, 20}, hand);
  };
  EXPECT_FALSE(HandMoved(frame(119), previous, mask, 4, 20));
  EXPECT_TRUE(HandMoved(frame(80), previous, mask, 4, 20));
  EXPECT_FALSE(HandMoved(frame(0), previous, Image(kReduced), 4, 20));
  // This sum needs 35 bits.
  EXPECT_TRUE(HandMoved(Image(kFrame, 255), Image(kFrame), Image(kReduced, kMaskSet), 4, 255));
  // So does that of a single row of the hand this wide.
  const Size wide{68000, 4};
  // In squares, 255 * 255 * 68000 * 4 = 17,686,800,000, just above 2^34. The change is exactly
  // 255, so a threshold of 255 is reached and one of 256 is not.
  EXPECT_TRUE(HandMoved(Image(wide, 255), Image(wide), Image({wide.width / 4, 1}, kMaskSet), 4, 255));
  EXPECT_FALSE(HandMoved(Image(wide, 255), Image(wide), Image({wide.width / 4, 1}, kMaskSet), 4, 256));
}

// Share of the mask's pixels that do not pass a threshold of 60. The mask must not be empty, since
// its area is the divisor.
double DarkShare(ImageView image, ImageView mask) {
  const double area = MeasureHandMask(mask).area;
  return 1 - MeasureHandMask(ThresholdImageMasked(image, mask, 60)).area / area;
}

// Process builds the context only when there is none. Parameters that shape the grid must
// therefore be set before the first call, or the context reset after they change.
class FrameProcessing : public testing::Test {
 protected:
  std::optional<FrameVerdict> Process(ImageView lit, ImageView ambient = {}) {
    if (!context) context = SetupCaptureContext(kFrame, params, error);
    return ProcessCaptureFrame({lit, ambient}, params, *context, error);
  }

  const palm::Image rendered = palm::Render(palm::Palm(1));
  const ImageView hand = test::ViewOf(rendered);
  const Image black{kFrame};
  CaptureParams params;
  std::optional<CaptureContext> context;
  ErrorRecord error;
};

TEST_F(FrameProcessing, ARejectionStartsTheStabilityTestAfresh) {
  params.stabilityThreshold = 20;
  EXPECT_EQ(Process(hand), kNeedAnotherFrame);
  EXPECT_EQ(Process(hand), kAccepted);
  EXPECT_EQ(Process(hand), kAccepted);
  // The rejected frame also drops the stored one, so the hand that follows counts as a first
  // frame, with nothing to compare it with.
  EXPECT_EQ(Process(black), kHandTooSmall);
  EXPECT_EQ(Process(hand), kNeedAnotherFrame);
  EXPECT_FALSE(error.set);
}

TEST_F(FrameProcessing, EveryRoadCutsOutTheLitPalm) {
  for (const int road : {0, 1, 2}) {
    SCOPED_TRACE(road);
    // Parameters carry over between rounds, so the third has the intrinsics as well as the sensor
    // geometry.
    if (road == 1) params.cameraIntrinsics = GetDefaultCameraIntrinsics();
    if (road == 2) params.sensorGeometry = test::GeometryOf();
    context.reset();
    ASSERT_EQ(Process(hand), kAccepted);
    const WorkingImages& working = context->working;
    ASSERT_EQ(working.image.GetSize(), context->crop.output);
    EXPECT_LE(std::max(working.image.Width(), working.image.Height()), 280);

    // The palm fills the cut-out but for the margin, and takes in as much of the finger gaps as it does in
    // the frame.
    const Box palm = MeasureHandMask(working.validMask).box;
    EXPECT_NEAR(palm.width, working.image.Width() - 10, 8);
    EXPECT_NEAR(palm.height, working.image.Height() - 10, 8);
    EXPECT_NEAR(DarkShare(working.image, working.validMask),
                DarkShare(context->reducedImage, context->handMask), 0.01);
  }
}

TEST_F(FrameProcessing, AnAmbientImageCountsForItsOwnFrameOnly) {
  params.makeBinarisedImage = true;
  // All of the light is ambient, but for a patch too small to be a hand.
  EXPECT_NE(Process(hand, test::WithBox(Image(hand), {300, 200, 40, 40}, 0)).value(), kAccepted);
  // Lit minus ambient leaves only the patch, and {300, 200, 40, 40} / 4 is {75, 50, 10, 10}. It
  // shows in the binarised image, while the hand mask comes out empty.
  EXPECT_EQ(context->handMask, Image(kReduced));
  EXPECT_EQ(context->binarisedImage, test::WithBox(Image(kReduced), {75, 50, 10, 10}));
  EXPECT_EQ(Process(hand), kAccepted);
  // Row 70 lies below the patch, which ended at row 59, so this pixel must come from the new
  // frame.
  EXPECT_EQ(context->binarisedImage(80, 70), kMaskSet);

  EXPECT_FALSE(Process(hand, Image(kReduced)));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

TEST_F(FrameProcessing, TheHistoryHidesAStaticSceneUntilItIsReset) {
  constexpr int kLevel = 80;
  params.makeBinarisedImage = true;
  context = SetupCaptureContext(kFrame, params, error);
  // A flat scene of grey 100 is all foreground without a history, and vanishes once the history
  // holds the same scene at the same level.
  const Image scene(kFrame, 100);
  const auto foreground = [&] {
    EXPECT_TRUE(ProcessCaptureFrame({scene, {}, kLevel}, params, *context, error));
    return context->binarisedImage;
  };
  ASSERT_TRUE(AddFrameHistogram(scene, kLevel, params, *context, error));
  EXPECT_EQ(context->frameState, FrameState::kHistoryAdded);
  EXPECT_EQ(foreground(), Image(kReduced));
  ResetFrameHistory(*context);
  EXPECT_EQ(foreground(), Image(kReduced, kMaskSet));
}

class PoseProcessing : public FrameProcessing {
 protected:
  // The mode comes before set-up because it decides the grid size. Process then finds this context
  // and keeps it, with the distance and any pose that a test puts in.
  void SetUpMode(CorrectionMode mode) {
    params.correctionMode = mode;
    params.sensorGeometry = test::GeometryOf(palm::Camera{});
    context = SetupCaptureContext(kFrame, params, error);
    context->distance = test::DefaultDistanceResult(*params.sensorGeometry);
  }
};

TEST_F(PoseProcessing, ThePostureModelGetsTheFullFrameAfterAFrameWithoutAPose) {
  SetUpMode(CorrectionMode::kPostureModel);
  params.makeBinarisedImage = true;
  EXPECT_EQ(Process(hand), kAccepted);
  // Set-up chose the full frame for this mode, yet a frame without a pose is handled on the
  // reduced grid. The next one has a pose, so its maps change size.
  EXPECT_EQ(context->handMask.GetSize(), kReduced);
  context->handPose = test::TruePose(-1, {});
  EXPECT_EQ(Process(hand), kAccepted);
  EXPECT_EQ(context->scale, 1);
  EXPECT_EQ(context->handMask, Image(kFrame, kMaskSet));
  EXPECT_EQ(context->binarisedImage, Image(kFrame)) << "nothing of the earlier frame";
  EXPECT_EQ(context->working.image.GetSize(), (Size{280, 252}));
}

TEST_F(PoseProcessing, AFrameWithAPoseLeavesNoFrameToCompareWith) {
  SetUpMode(CorrectionMode::kPostureModel);
  params.stabilityThreshold = 20;
  context->handPose = test::TruePose(0, {});
  // A frame with a pose is accepted without a stability test and is not kept for one, so the next
  // frame without a pose counts as the first.
  EXPECT_EQ(Process(hand), kAccepted);
  context->handPose.reset();
  EXPECT_EQ(Process(hand), kNeedAnotherFrame);
  EXPECT_EQ(Process(hand), kAccepted);
}

TEST_F(PoseProcessing, TrimsTheBackgroundThatThePostureModelTakesIn) {
  SetUpMode(CorrectionMode::kPostureModel);
  params.stabilityThreshold = 20;
  context->handPose = test::TruePose(0, {.x = -6});
  const WorkingImages untrimmed = [&] {
    // Process runs first, since the input and models below are made from the context. Correcting
    // once more by hand gives the image before trimming; context->working holds the trimmed one.
    EXPECT_EQ(Process(hand), kAccepted);
    return CorrectByPostureModel(MakeCorrectionInput(hand, params, *context),
                                 MakeCorrectionModels(params, *context), error)
        .value();
  }();
  EXPECT_GT(DarkShare(untrimmed.image, untrimmed.validMask), 0.02);
  EXPECT_LT(DarkShare(context->working.image, context->working.validMask), 0.01);

  // A pose this far off leaves no palm, which is a verdict and no error. The infinite scale below
  // is a failure: no verdict, and an entry in the record.
  context->handPose = test::TruePose(0, {.x = 110});
  EXPECT_EQ(Process(hand), kNoPalm);
  EXPECT_EQ(context->frameState, FrameState::kNoFrame);
  EXPECT_FALSE(error.set);
  context->handPose->scale = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(Process(hand));
  EXPECT_EQ(error.file, SourceFile{13});
}

TEST_F(PoseProcessing, TheHandBoxIsCutOutAsItIs) {
  SetUpMode(CorrectionMode::kHandBox);
  context->handPose.emplace().handBox = {200, 440, 130, 349};
  ASSERT_EQ(Process(hand), kAccepted);
  ASSERT_EQ(context->working.image.GetSize(), (Size{240, 220}));
  // The cut-out is shifted but not scaled: 200 + 17 = 217 and 130 + 90 = 220.
  EXPECT_EQ(context->working.image(17, 90), hand(217, 220));
}

}  // namespace
}  // namespace kel
