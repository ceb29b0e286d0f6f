/*
 * Checks what happens to traced lines after filtering: scoring and ranking segments against the
 * direction field, cutting the hand's outline into runs, suppressing lines that follow the
 * outline, narrowing the palm region and drawing the result. Inputs are small synthetic fields and
 * masks, so each expected value can be worked out by hand. Fields hold doubled angles, so (1, 0)
 * is a horizontal line and (-1, 0) a vertical one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "base/numeric.h"
#include "capture/veins/line_drawing.h"
#include "capture/veins/outline_runs.h"
#include "capture/veins/outline_suppression.h"
#include "capture/veins/palm_narrowing.h"
#include "capture/veins/segment_selection.h"
#include "imaging/contours.h"
#include "support/images.h"

namespace kel {
namespace {

using test::FillBox;

Segment Horizontal(int y, int points) {
  Segment line;
  for (int x = 0; x < points; ++x) line.point.push_back({static_cast<uint8_t>(x), static_cast<uint8_t>(y)});
  return line;
}

TEST(SegmentSelection, LooseSegmentsMustBeLonger) {
  const LineField field({8, 1}, {1, -0.5});
  const struct {
    uint8_t firstClass;
    uint8_t lastClass;
    int leastPoints;
  } cases[] = {{1, 1, 4}, {1, 2, 3}, {1, 3, 2}, {3, 3, 2}};
  // The classes of the two end pixels set the least length: four points for 1 and 1, three for 1
  // and 2, two when the last is 3. The score is 256 × (1 + 0.5) = 384 at each length, so neither
  // length nor the sign of the second component changes it.
  for (const auto& [firstClass, lastClass, leastPoints] : cases) {
    Image classes({8, 1}, lastClass);
    classes(0, 0) = firstClass;
    EXPECT_EQ(ScoreSegment(Horizontal(0, leastPoints), field, classes, {}), 256 + 128);
    EXPECT_FALSE(ScoreSegment(Horizontal(0, leastPoints - 1), field, classes, {}));
  }
}

TEST(SegmentSelection, KeepsStrongSegmentsAlongTheFieldInOrderOfStrength) {
  // One line per row. A negative strength is a field across the line.
  constexpr std::array kStrengths = {10.0, 100.0, -100.0, 0.3, 50.0, 10.0};
  LineField field({6, 6});
  Skeleton skeleton{{}, Image({6, 6}, kEndPoint)};
  for (int y = 0; y < 6; ++y) {
    std::ranges::fill(field.Row(y), LineVector{kStrengths[y], 0});
    skeleton.segments.segment.push_back(Horizontal(y, 6));
  }
  // The best segment gets 255 and the others their share rounded down: 50 of 100 gives 127 and 10
  // gives 25. Equal scores keep their input order, row 0 before row 5. Row 2 runs across its
  // field, and row 3 is below a 256th of the best.
  const EngineVector<Segment> expected = {{255, Horizontal(1, 6).point},
                                          {127, Horizontal(4, 6).point},
                                          {25, Horizontal(0, 6).point},
                                          {25, Horizontal(5, 6).point}};
  EXPECT_EQ(SelectVeinSegments(skeleton, field, {}).value().segment, expected);
  // Only four segments are left, so asking for five fails. A field without lines fails even when
  // no step has to be aligned.
  EXPECT_FALSE(SelectVeinSegments(skeleton, field, {.minimumSegmentCount = 5}));
  EXPECT_FALSE(SelectVeinSegments(skeleton, LineField({6, 6}), {.alignedStepFraction = 0}));
}

TEST(OutlineRuns, CutsTheLongestOutlineAtTheEdgeMask) {
  ErrorRecord error;
  SegmentList outlines{.segment = {Horizontal(1, 3), Horizontal(0, 5)}};
  // The longest outline is the second, on row 0. The mask is four pixels wide, so the point at x =
  // 4 lies beyond it and counts as image edge, like the masked points 1 and 2.
  const EngineVector<Segment> runs = {{kHandBorderRun, {{0, 0}}},
                                      {kImageEdgeRun, {{1, 0}, {2, 0}}},
                                      {kHandBorderRun, {{3, 0}}},
                                      {kImageEdgeRun, {{4, 0}}}};
  EXPECT_EQ(SplitOutlineByEdge(outlines, test::DrawMask({".##.", "...."}, 1), error).value().segment, runs);
  EXPECT_EQ(outlines.segment.size(), 2U);

  // Where the whole outline is of one kind there is nothing to cut, and the input list itself is
  // reduced to the longest outline.
  for (const uint8_t edge : {uint8_t{0}, kMaskSet}) {
    SegmentList single = outlines;
    const SegmentList longest{.segment = {Horizontal(0, 5)}};
    EXPECT_EQ(SplitOutlineByEdge(single, Image({5, 2}, edge), error), longest);
    EXPECT_EQ(single, longest);
  }
}

TEST(OutlineSuppression, RemovesMoreTheCloserAndTheMoreParallel) {
  Image mask({70, 70});
  FillBox(mask, {5, 5, 60, 60}, kMaskSet);
  ErrorRecord error;
  const SegmentList outlines = TraceContours(mask, error).value();

  // At scale 2 the thresholds at distances 5, 6 to 10, 11 and 12 are -0.5, 0, 0.5 and 1, and the parallelism
  // at 20, 30, 50 and 70 degrees is 0.59, 0.25, -0.03 and -0.59.
  const struct {
    int degreesToOutline;
    int firstKeptDistance;
  } cases[] = {{0, 13}, {20, 12}, {30, 11}, {50, 6}, {70, 5}, {90, 5}};
  for (const auto& [degrees, firstKept] : cases) {
    // The parallelism is the cosine of the doubled angle times its own size: at 20 degrees 0.77² =
    // 0.59, at 70 degrees -0.59. A line goes when this reaches the threshold for its distance.
    const double doubled = 2 * degrees * kPi / 180;
    LineField alongTop(mask.GetSize(), {std::cos(doubled), std::sin(doubled)});
    // The right side stands at 90 degrees to the top, which turns the doubled angle by 180 and so
    // negates both components.
    LineField alongRight(mask.GetSize(), {-std::cos(doubled), -std::sin(doubled)});
    SuppressOutlineLines(alongTop, mask, outlines, 2);
    SuppressOutlineLines(alongRight, mask, outlines, 2);
    for (int distance = 0; distance < 20; ++distance) {
      // Distance 1 is the first row inside the mask, y = 5, and distance 0 lies just outside it.
      EXPECT_EQ(alongTop(35, 4 + distance).IsLine(), distance >= firstKept) << degrees << " " << distance;
      EXPECT_EQ(alongRight(65 - distance, 35).IsLine(), distance >= firstKept) << degrees << " " << distance;
    }
  }
}

TEST(PalmNarrowing, CutsOffTheFingersThatAnEllipseHasTakenIn) {
  Image hand({160, 120});
  FillBox(hand, {50, 2, 60, 118}, 120);
  const PalmEllipse tall{.centreX = 80, .centreY = 55, .a = 50, .b = 30, .angle = kPi / 2};
  ErrorRecord error;
  // Finding no region to narrow is an empty result and not an error, as the check of error.set
  // further down confirms.
  EXPECT_FALSE(BuildPalmRegionMask(hand, tall, error)) << "no gaps";

  // Three slits down to y = 34 part the top of the hand into four fingers.
  for (const int x : {63, 79, 95}) FillBox(hand, {x, 0, 2, 35}, 0);
  const auto region = BuildPalmRegionMask(hand, tall, error);
  ASSERT_TRUE(region);
  EXPECT_EQ((*region)(72, 20), 0);
  EXPECT_EQ((*region)(80, 45), kMaskSet);
  // From row 60 down the region spans the full width of the image, beyond the hand as well.
  EXPECT_EQ(std::ranges::count(region->Pixels().subspan(160 * 60), kMaskSet), 160 * 60);

  EXPECT_FALSE(BuildPalmRegionMask(hand, {80, 55, 50, 40, kPi / 2}, error)) << "too round";
  EXPECT_FALSE(error.set);
  EXPECT_TRUE(BuildPalmRegionMask(Image({80, 60}), tall, error).Failed());
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

TEST(LineDrawing, ScalesToTheStrongestLineAndFindsItsPlaceInTheCopy) {
  LineField field({4, 1});
  std::ranges::copy(std::array<LineVector, 4>{{{3, 4}, {0, -1}, {0.001, 0}, {50, 0}}}, field.Row(0).begin());
  const Image mask = test::DrawMask({"###."}, 1);
  // The strongest line inside the mask, (3, 4) of length 5, sets the scale: length 1 gives 51, and
  // a very faint line still gives 1. The length of 50 is masked out and does not count.
  EXPECT_TRUE(std::ranges::equal(MakeLineImage(mask, field).Pixels(), std::array{255, 51, 1, 0}));

  ErrorRecord error;
  Image crop({8, 1}, 200);
  ASSERT_TRUE(DrawLineStrength(crop, field, mask, std::nullopt, error));
  // Each field pixel covers two pixels of the crop. Its strength is taken off the grey: 200 - 255
  // stops at 0, and 200 - 51 is 149.
  EXPECT_TRUE(std::ranges::equal(crop.Pixels(), std::array{0, 0, 149, 149, 200, 200, 200, 200}));

  Image whole({8, 1}, 200);
  ASSERT_TRUE(DrawLineStrength(whole, field, mask, FieldPlacement{{16, 2}, {4, 0, 8, 2}}, error));
  // The image is half the size of the 16 × 2 frame, so the field's left edge at 4 lands on x = 2
  // and each field pixel covers one pixel.
  EXPECT_TRUE(std::ranges::equal(whole.Pixels(), std::array{200, 200, 0, 149, 200, 200, 200, 200}));
}

}  // namespace
}  // namespace kel
