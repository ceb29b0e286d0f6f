/*
 * Checks the way from a binary line image to traced segments: cleaning and thinning first, then
 * crossing numbers and tracing. Random blots test properties that hold for any picture, such as
 * unchanged topology and unit steps, while small drawn masks pin down exact pixels and the order
 * of points. Seeds are fixed, so a failing picture can be made again from the seed in the message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "capture/veins/line_cleanup.h"
#include "capture/veins/skeleton_tracing.h"
#include "capture/veins/thinning.h"
#include "flood_fill.h"
#include "support/images.h"
#include "support/random.h"

namespace kel {
namespace {

using test::DrawMask;
using test::FillBox;
using test::FloodFill;
using test::Neighbours;

// Overlapping boxes with pinholes, clear of the border.
Image RandomBlots(uint64_t seed) {
  test::Random random(seed);
  Image image({48, 40});
  for (int i = 0; i < 40; ++i) {
    // The furthest box covers x = 39 + 8 - 1 = 46 and y = 31 + 8 - 1 = 38, which leaves the
    // outermost row and column empty.
    FillBox(image, {random.Int(1, 39), random.Int(1, 31), random.Int(1, 8), random.Int(1, 8)}, 1);
  }
  for (int i = 0; i < 30; ++i) image(random.Int(0, 47), random.Int(0, 39)) = 0;
  return image;
}

Image Thinned(Image image) {
  ErrorRecord error;
  return CleanLineImage(std::move(image), CleanMode::kThin, 0, error).value();
}

EngineVector<Segment> Trace(const Image& image) {
  ErrorRecord error;
  return TraceSkeletonSegments(image, error).value().segments.segment;
}

TEST(Thinning, KeepsComponentsAndHoles) {
  for (uint64_t seed = 0; seed < 100; ++seed) {
    SCOPED_TRACE(seed);
    const Image blots = RandomBlots(seed);
    const Image thin = Thinned(blots);
    // Lines connect through corners and the background only through sides. With eight neighbours
    // for both, a diagonal line would not separate the two areas beside it.
    EXPECT_EQ(FloodFill(thin, true, Neighbours::kEight).count,
              FloodFill(blots, true, Neighbours::kEight).count);
    EXPECT_EQ(FloodFill(thin, false, Neighbours::kFour).count,
              FloodFill(blots, false, Neighbours::kFour).count);
    // Thinning may only clear pixels and never set a new one.
    EXPECT_TRUE(std::ranges::equal(thin.Pixels(), blots.Pixels(),
                                   [](uint8_t after, uint8_t before) { return after == 0 || before != 0; }));
    EXPECT_LT(2 * std::ranges::count(thin.Pixels(), kSkeletonPixel), std::ranges::count(blots.Pixels(), 1));
  }
}

TEST(Thinning, ReducesBlocksToTheirAxis) {
  EXPECT_EQ(Thinned(DrawMask({"#....", ".###.", ".###.", ".###.", "....."}, 1)),
            DrawMask({".....", "..#..", "..#..", "..#..", "....."}, kSkeletonPixel));

  Image block({10, 7});
  FillBox(block, {1, 1, 8, 5}, 1);
  const Image thin = Thinned(block);
  // An 8 × 5 block shrinks by two pixels at either end as its long sides meet on row 3, leaving 8
  // - 4 = 4 pixels.
  EXPECT_EQ(std::ranges::count(thin.Pixels(), kSkeletonPixel), 4);
  EXPECT_EQ(std::ranges::count(thin.Row(3), kSkeletonPixel), 4);
}

TEST(LineCleanup, FillsSmallHolesBeforeItMeasuresRegions) {
  ErrorRecord error;
  const Image lines = DrawMask({"........", ".###..#.", ".#.#..#.", ".###....", "........"}, 1);
  // The ring has 8 pixels and reaches the minimum of 9 only with its hole filled, so measuring
  // first would drop it. The pair on the right is too small either way.
  EXPECT_EQ(CleanLineImage(lines, CleanMode::kRemoveSmall, 9, error),
            DrawMask({"........", ".###....", ".###....", ".###....", "........"}, 1));

  // The corners are as far from the background as their direct neighbours.
  Image ridge = DrawMask({"........", ".#.#....", "........", ".#.#....", "........"}, 1);
  ridge(2, 2) = 2;
  EXPECT_EQ(CleanLineImage(lines, CleanMode::kDistanceRidge, 9, error), ridge);

  // With a minimum of 10 no region is left, which is reported as a failure and not as an empty
  // image.
  EXPECT_FALSE(CleanLineImage(lines, CleanMode::kDistanceRidge, 10, error));
  EXPECT_EQ(error.code, ErrorCode::kStepFailed);
}

TEST(SkeletonTracing, SplitsAtBranchPointsAndClosesLoops) {
  // The three arms share the branch point (2, 2): it ends the first two segments and starts the
  // third. The lone pixel at (0, 4) gives no segment.
  const EngineVector<Segment> fork = {
      {0, {{0, 0}, {1, 1}, {2, 2}}}, {0, {{4, 0}, {3, 1}, {2, 2}}}, {0, {{2, 2}, {2, 3}, {2, 4}}}};
  EXPECT_EQ(Trace(DrawMask({"#...#", ".#.#.", "..#..", "..#..", "#.#.."}, 1)), fork);

  // A loop has no end point, so it starts at its first pixel in reading order and repeats that
  // pixel to close.
  const EngineVector<Segment> ring = {{0, {{1, 0}, {0, 1}, {1, 2}, {2, 1}, {1, 0}}}};
  EXPECT_EQ(Trace(DrawMask({".#.", "#.#", ".#."}, 1)), ring);

  // The corner pixel is a direct neighbour, so the line does not cut it.
  const EngineVector<Segment> corner = {{0, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}}};
  EXPECT_EQ(Trace(DrawMask({"###", "..#", "..#"}, 1)), corner);
}

TEST(SkeletonTracing, VisitsEveryConnectedPixelInUnitSteps) {
  for (uint64_t seed = 0; seed < 30; ++seed) {
    const Image thin = Thinned(RandomBlots(seed));
    // Crossing numbers mark the pixels still to be visited. An isolated pixel has the number 0 and
    // is not expected in any segment.
    Image unvisited = CalcCrossingNumbers(thin);
    for (const Segment& line : Trace(thin)) {
      Point previous = line.point.front();
      for (const Point point : line.point) {
        // Steps may be diagonal but skip no pixel. The first point is compared with itself.
        ASSERT_NE(thin(point.x, point.y), 0);
        ASSERT_LE(std::max(std::abs(point.x - previous.x), std::abs(point.y - previous.y)), 1);
        unvisited(point.x, point.y) = 0;
        previous = point;
      }
    }
    EXPECT_EQ(unvisited, Image(thin.GetSize())) << seed;
  }
}

TEST(SkeletonTracing, RefusesPointsBeyondAByte) {
  Image wide({260, 3});
  FillBox(wide, {250, 1, 6, 1}, 1);
  ErrorRecord error;
  // The line ends at x = 255, the last coordinate that fits a byte. One more pixel makes the trace
  // fail.
  EXPECT_TRUE(TraceSkeletonSegments(wide, error));
  wide(256, 1) = 1;
  EXPECT_FALSE(TraceSkeletonSegments(wide, error));
  EXPECT_EQ(error.code, ErrorCode::kNotPossible);
}

}  // namespace
}  // namespace kel
