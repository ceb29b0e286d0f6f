/*
 * Runs whole captures through ExtractionRig and judges the template, verdict, pictures and memory
 * use that result. Accuracy is measured against the known centre lines of rendered palms, with a
 * vein-free palm as control. Other tests change one setting in the rig and extract again, so they
 * also show what a capture leaves behind in the shared params, context and result. Decode turns
 * the template bytes back into features wherever a test looks inside them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/numeric.h"
#include "capture/veins/thinning.h"
#include "capture/veins/vein_extraction.h"
#include "imaging/morphology.h"
#include "support/extraction_rig.h"
#include "support/images.h"
#include "support/memory_watch.h"
#include "support/random.h"
#include "template/template_codec.h"

namespace kel {
namespace {

using test::ExtractionRig;
using test::ViewOf;

const palm::Image& PlainCapture() {
  // Rendered once, on first use, and then shared by the tests as their common ordinary frame.
  static const palm::Image image = palm::Render(palm::Palm(1));
  return image;
}

FeatureSet Decode(ExtractionRig& rig) {
  auto features = DecodeFeatureSet(rig.result.templateBytes, rig.error);
  EXPECT_TRUE(features);
  // After a failed decoding the test is already marked as failed; the empty set only lets the
  // caller go on to its own access.
  return features ? std::move(*features) : FeatureSet{};
}

Image Rasterise(const SegmentList& lines) {
  // The image takes the size stored with the list, as the points are in that list's own half-size
  // coordinates.
  Image image{Size(lines.size)};
  for (const Segment& line : lines.segment) {
    for (const Point point : line.point) image(point.x, point.y) = kMaskSet;
  }
  return image;
}

// Along the border of the palm region, outline suppression removes true veins too: all of them in the outer
// band, and in the wider one those that run along the border. In half-size pixels.
constexpr int kClearedBand = 4;
constexpr int kSuppressedBand = 12;

// How many points of the true centre lines lie in the palm region less a border band, and how many of those
// have a line of the template within one half-size pixel.
struct Coverage {
  int band = 0;
  // Both counts add up over several calls of Add, so a palm with more vein points weighs more in
  // the share.
  int points = 0;
  int covered = 0;

  // The cast prevents a whole-number division, which would give 0 for any share below 1. Without
  // points the result is not a number, and every comparison with it fails, so an empty measurement
  // cannot pass.
  double Share() const { return static_cast<double>(covered) / points; }

  void Add(const palm::Palm& hand, const palm::Shot& shot, LineMapMode mode) {
    ExtractionRig rig;
    rig.params.verificationLineMap.mode = mode;
    // Returns from Add only, so a refused capture adds no points but still fails the test.
    ASSERT_EQ(rig.Extract(palm::Render(hand, shot)), FrameVerdict::kAccepted);
    const Image nearLine = DilateMask(Rasterise(Decode(rig).veins.at(0)), 1);
    // The valid mask is halved to match the lines, then shrunk by the band so that points near the
    // border are not judged.
    const Image region = ErodeMask(ShrinkMask(rig.context.working.validMask, 2, rig.error).value(), band);

    const auto& [whole, box, output] = rig.context.crop;
    const double scale = rig.context.scale;
    for (const auto& line : palm::VeinCentreLines(hand, shot)) {
      for (const palm::Point point : line) {
        // Goes from frame to reduced image, to the crop box, to the output and then to half size.
        // With scale 4, a box at 20 that is 100 wide and an output 200 wide, x = 200 becomes 50,
        // 30, 60 and finally 30.
        const int x = Round((point.x / scale - box.x) * output.width / box.width / 2);
        const int y = Round((point.y / scale - box.y) * output.height / box.height / 2);
        if (!region.Contains(x, y) || region(x, y) == 0) continue;
        ++points;
        if (nearLine(x, y) != 0) ++covered;
      }
    }
  }
};

// Noise alone yields lines, so only the control shows that it is the veins that are found.
TEST(Extraction, TemplateCoversTheTrueVeinsAndNotThoseOfAVeinFreeControl) {
  for (const LineMapMode mode : {LineMapMode::kHalfScale, LineMapMode::kDirectionField}) {
    Coverage veins{kClearedBand};
    Coverage innerVeins{kSuppressedBand};
    Coverage control{kSuppressedBand};  // Chance is highest where nothing is suppressed.
    // The four palms are pooled per mode, so each mode must reach the limits by itself.
    for (uint64_t identity = 1; identity <= 4; ++identity) {
      const palm::Shot shot = palm::RandomShot(identity);
      veins.Add(palm::Palm(identity), shot, mode);
      innerVeins.Add(palm::Palm(identity), shot, mode);
      // Same identity and shot as the real palm, so its centre lines are known although no vein is
      // visible. Its share tells how often lines land there by chance.
      control.Add(palm::Palm(identity, {.veinContrast = 0}), shot, mode);
    }
    EXPECT_GE(veins.Share(), 0.85) << static_cast<int>(mode);
    EXPECT_GE(innerVeins.Share(), 0.95) << static_cast<int>(mode);
    EXPECT_LE(control.Share(), 0.55) << static_cast<int>(mode);
  }
}

TEST(Extraction, TemplateRecordsHowItWasMade) {
  const struct {
    PageKindSelector selector;
    LineMapMode mode;
    int formatFlag;
    PageType page;
    uint16_t flagWord;
  } cases[] = {
      {PageKindSelector::kChainCode, LineMapMode::kHalfScale, 0, PageType::kChainCode, 0x8218},
      {PageKindSelector::kChainCodeExactOutline, LineMapMode::kDirectionField, 0, PageType::kChainCode,
       0x8018},
      {PageKindSelector::kVector, LineMapMode::kHalfScale, 1, PageType::kVector, 0xA218},
  };
  for (const auto& [selector, mode, formatFlag, page, flagWord] : cases) {
    ExtractionRig rig;
    rig.params.pageKindSelector = selector;
    rig.params.verification = false;
    // With verification off, the mode is taken from the enrolment settings; the coverage test sets
    // the verification ones instead.
    rig.params.enrolmentLineMap.mode = mode;
    ASSERT_EQ(rig.Extract({.lit = ViewOf(PlainCapture()), .formatVersion = 3, .formatFlag = formatFlag}),
              FrameVerdict::kAccepted);
    const Bytes& bytes = rig.result.templateBytes;
    EXPECT_EQ(bytes.at(1), formatFlag != 0 ? 'M' : 'L');
    // The upper four bits of the fourth byte hold the page type.
    EXPECT_EQ(PageType(bytes.at(3) >> 4), page);
    EXPECT_EQ(Decode(rig).outlines.at(0).dnum, flagWord);
    EXPECT_GT(rig.result.quality, 0);

    const ExtractOptions byPosture{.format = {3, formatFlag != 0}, .postureCorrected = true};
    // Extracts again from the context that the capture above prepared, so that capture has to come
    // first. Only the posture bit may differ: 0x8218 becomes 0xC218.
    ASSERT_EQ(HVECExtractImage(byPosture, rig.params, rig.context, rig.result, rig.error),
              ExtractEnd::kEncoded);
    EXPECT_EQ(Decode(rig).outlines.at(0).dnum, flagWord | 0x4000);
  }
}

TEST(Extraction, SegmentCountLimitsAreInclusiveAndPerMode) {
  ExtractionRig rig;
  // The capture runs in half-scale mode, so limits that leave no room in the other mode must not
  // affect it.
  rig.params.directionFieldLimits = {0, 0};
  ASSERT_EQ(rig.Extract(PlainCapture()), FrameVerdict::kAccepted);
  const auto count = static_cast<uint16_t>(Decode(rig).veins.at(0).segment.size());

  rig.params.halfScaleLimits = {count, count};
  EXPECT_EQ(rig.Extract(PlainCapture()), FrameVerdict::kAccepted);
  for (const int step : {1, -1}) {
    const auto other = static_cast<uint16_t>(count + step);
    // With a count of 40, limits of {41, 41} put it below the minimum and {39, 39} above the
    // maximum. Both give the same verdict, and no template from the capture before remains.
    rig.params.halfScaleLimits = {other, other};
    EXPECT_EQ(rig.Extract(PlainCapture()), FrameVerdict::kTooFewLines);
    EXPECT_TRUE(rig.result.templateBytes.empty());
  }
}

TEST(Extraction, MakesThePicturesThatTheHostAsksFor) {
  ExtractionRig rig;
  const auto lineImage = [&](int option) {
    rig.params.lineImageOption = option;
    EXPECT_EQ(rig.Extract(PlainCapture()), FrameVerdict::kAccepted);
    // Returned by value, because the next extraction replaces the picture in the result.
    return rig.result.lineImage;
  };
  const auto countSet = [](const Image& image) {
    return std::ranges::count_if(image.Pixels(), [](uint8_t pixel) { return pixel != 0; });
  };
  const Image thin = lineImage(0);
  const Image thick = lineImage(kLineImageBeforeThinning);
  const Image grey = lineImage(kLineImageGreyLevels);
  EXPECT_EQ(std::ranges::max(thin.Pixels()), kSkeletonPixel);
  EXPECT_EQ(std::ranges::max(thick.Pixels()), 1);
  EXPECT_EQ(std::ranges::max(grey.Pixels()), 255);
  EXPECT_GT(countSet(thick), countSet(thin));
  // Grey levels change the values of the thin lines, not the number of their pixels.
  EXPECT_EQ(countSet(grey), countSet(thin));

  // Skipping the extraction still makes the copy, without lines in it.
  ExtractionRig copying;
  copying.params.correctedCopyKind = 2;
  ASSERT_EQ(copying.Extract({.lit = ViewOf(PlainCapture()), .skipExtraction = true}),
            FrameVerdict::kAccepted);
  EXPECT_TRUE(copying.result.templateBytes.empty());
  const Image plain = copying.result.correctedCopy;
  ASSERT_EQ(copying.Extract(PlainCapture()), FrameVerdict::kAccepted);
  EXPECT_NE(copying.result.correctedCopy, plain);
  // Drawing the lines may only darken the copy: no pixel is brighter than without them, and the
  // inequality above shows that at least one differs.
  EXPECT_TRUE(std::ranges::equal(copying.result.correctedCopy.Pixels(), plain.Pixels(), std::less_equal{}));
}

TEST(Extraction, RegionCheckNarrowsTheOutsideMaskForOneCaptureOnly) {
  ExtractionRig rig;
  ASSERT_EQ(rig.Extract(PlainCapture()), FrameVerdict::kAccepted);
  const Bytes unchecked = rig.result.templateBytes;

  // Replaces the reduced difference with a drawn hand, columns 50 to 109. Three gaps, each two
  // columns wide and ending at row 34, split its top into four fingers, such as columns 65 to 78.
  rig.context.reducedDifference = Image({160, 120});
  test::FillBox(rig.context.reducedDifference, {50, 2, 60, 118}, 120);
  for (const int x : {63, 79, 95}) test::FillBox(rig.context.reducedDifference, {x, 0, 2, 35}, 0);
  rig.context.palmEllipse = {.centreX = 80, .centreY = 55, .a = 50, .b = 30, .angle = kPi / 2};
  ASSERT_EQ(HVECExtractImage({.regionCheck = true}, rig.params, rig.context, rig.result, rig.error),
            ExtractEnd::kRetry);
  EXPECT_TRUE(rig.result.templateBytes.empty());
  // Column 72, row 20 lies on the second finger and must be cleared, while (80, 80) in the palm
  // stays set.
  EXPECT_EQ(rig.context.outsideMask(72, 20), 0);
  EXPECT_EQ(rig.context.outsideMask(80, 80), kMaskSet);

  ASSERT_EQ(rig.Extract(PlainCapture()), FrameVerdict::kAccepted);
  // Identical bytes show that the next capture does not start from the narrowed mask.
  EXPECT_EQ(rig.result.templateBytes, unchecked);
}

TEST(Extraction, AHandBoxIsCutOutAsItIsAndNeverChecked) {
  ExtractionRig rig;
  rig.captureParams.correctionMode = CorrectionMode::kHandBox;
  rig.context.handPose.emplace().handBox = {.left = 220, .right = 420, .top = 140, .bottom = 340};
  // Both checks are switched on and a raw image is supplied, so only the hand box mode can be what
  // keeps the blob check from running.
  rig.params.blobCheckSwitch = rig.params.regionCheckSwitch = true;
  ASSERT_EQ(rig.Extract({.lit = ViewOf(PlainCapture()), .rawLit = ViewOf(PlainCapture())}),
            FrameVerdict::kAccepted);
  // The box is 420 - 220 = 200 pixels wide and as high, and the lines are stored at half size.
  EXPECT_EQ(Decode(rig).veins.at(0).size, (ListSize{100, 100}));
  EXPECT_TRUE(rig.result.blobMask.Empty());
}

template <typename Grey>
palm::Image PaintFrame(Grey grey) {
  palm::Image image(640, 480);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) image.At(x, y) = static_cast<uint8_t>(grey(x, y));
  }
  return image;
}

std::vector<palm::Image> HostileImages() {
  test::Random random(5);
  const auto onHand = [](int x, int y) { return PlainCapture().At(x, y) > 50; };
  // Flat frames, noise, stripes and a chequerboard come first. The last three keep the outline of
  // a real hand but fill it with flat grey, noise or 8-pixel squares of 110 and 150.
  std::vector<palm::Image> images = {
      palm::Image(640, 480, 0),
      palm::Image(640, 480, 255),
      palm::Image(640, 480, 128),
      PaintFrame([&](int, int) { return random.Byte(); }),
      PaintFrame([](int x, int) { return x / 8 % 2 * 160; }),
      PaintFrame([](int, int y) { return 90 + y / 8 % 2 * 60; }),
      PaintFrame([](int x, int y) { return (x / 4 + y / 4) % 2 * 255; }),
      PaintFrame([&](int x, int y) { return onHand(x, y) ? 130 : 0; }),
      PaintFrame([&](int x, int y) { return onHand(x, y) ? random.Int(60, 200) : 0; }),
      PaintFrame([&](int x, int y) { return onHand(x, y) ? 110 + (x / 8 + y / 8) % 2 * 40 : 0; }),
  };
  const palm::Palm hand(2);
  for (const double x : {-95, 0, 95}) {
    // Nine positions push the hand towards or past the frame edges; one very near hand follows,
    // which makes 20 images.
    for (const double y : {-70, 0, 70})
      images.push_back(palm::Render(hand, palm::ShotAt({.x = x, .y = y}, 1)));
  }
  images.push_back(palm::Render(hand, palm::ShotAt({.distance = 20}, 1)));
  return images;
}

TEST(Extraction, HostileImagesGiveAVerdictAndNoError) {
  const palm::Image ambient(640, 480, 20);
  const std::vector<palm::Image> images = HostileImages();
  for (const bool withoutGuidance : {false, true}) {
    // One rig serves all images of a setting, so anything a bad frame leaves behind meets the next
    // one.
    ExtractionRig rig;
    rig.params.correctedCopyKind = withoutGuidance ? 1 : 0;
    rig.params.verificationLineMap.mode =
        withoutGuidance ? LineMapMode::kDirectionField : LineMapMode::kHalfScale;
    for (size_t i = 0; i < images.size(); ++i) {
      for (const ImageView second : {ImageView(), ViewOf(ambient)}) {
        const auto verdict =
            rig.Extract({.lit = ViewOf(images[i]), .ambient = second, .guidanceOff = withoutGuidance});
        // Asks only that there is a verdict; which one it is does not matter here.
        EXPECT_TRUE(verdict) << i;
        EXPECT_FALSE(TakeFirstError(rig.error).set) << i;
        if (verdict != FrameVerdict::kAccepted) continue;
        EXPECT_EQ(Decode(rig).veins.size(), 1U) << i;
      }
    }
  }
}

TEST(Extraction, ACaptureStaysWithinEightMegabytes) {
  for (const LineMapMode mode : {LineMapMode::kHalfScale, LineMapMode::kDirectionField}) {
    const test::MemoryWatch memory;
    {
      // The rig lives in an inner block, so its memory counts towards the peak but is released
      // before the balance is checked.
      ExtractionRig rig;
      rig.params.verificationLineMap.mode = mode;
      ASSERT_EQ(rig.Extract(PlainCapture()), FrameVerdict::kAccepted);
    }
    EXPECT_LE(memory.PeakBytes(), 8'000'000);
    EXPECT_TRUE(memory.Balanced());
  }
}

TEST(Extraction, RefusedMemoryIsRecordedAndHarmsNoLaterCapture) {
  ExtractionRig rig;
  const test::MemoryWatch memory;
  ASSERT_EQ(rig.Extract(PlainCapture()), FrameVerdict::kAccepted);
  // Read before the template is copied, so that the copy adds no request to the count.
  const int64_t requests = memory.Requests();
  const Bytes expected = rig.result.templateBytes;

  // Dense at first, where the stages follow each other; later most requests are for single segments.
  for (int64_t n = 1; n < requests * 9 / 10; n += 1 + n / 8) {
    // n takes each value from 1 to 8, then 10, 12, 14, 16, 19 and ever wider steps. It stops short
    // of the full count because a refusal that no request reaches would throw nothing.
    const test::RefusedAllocation refusal(n);
    EXPECT_THROW((void)rig.Extract(PlainCapture()), std::bad_alloc) << n;
    EXPECT_EQ(TakeFirstError(rig.error).code, ErrorCode::kOutOfMemory) << n;
  }
  ASSERT_EQ(rig.Extract(PlainCapture()), FrameVerdict::kAccepted);
  // The same rig went through all the failures, so equal bytes show that none of them left a
  // half-finished state that matters.
  EXPECT_EQ(rig.result.templateBytes, expected);
}

}  // namespace
}  // namespace kel
