/*
 * Checks the tracing of mask regions into outlines and the filling of outlines back into masks,
 * each against drawn examples and together as a round trip. Random noise then tests what holds for
 * any outline: its points are set pixels, and each is a neighbour of the one before. The last test
 * marks the image size at which coordinates no longer fit a list.
 */
#include "imaging/contours.h"

#include <gtest/gtest.h>

#include "base/numeric.h"
#include "support/images.h"

namespace kel {
namespace {

TEST(Contours, TracesClockwiseAndBothWaysAlongThinParts) {
  ErrorRecord error;
  const auto outlines = TraceContours(test::DrawMask({"###...#",  //
                                                      "#####..",  //
                                                      "###...."}),
                                      error);
  ASSERT_TRUE(outlines);
  EXPECT_EQ(outlines->attr, SegmentForm::kDense);
  EXPECT_EQ(outlines->size, (ListSize{7, 3}));
  ASSERT_EQ(outlines->segment.size(), 2U);
  // The trace starts at the region's first pixel in raster order and goes right along the top. It
  // runs out to (4, 1) and back, so (3, 1) appears twice, and it ends beside the start without
  // repeating it. A lone pixel gives a single point.
  EXPECT_EQ(
      outlines->segment[0].point,
      (EngineVector<Point>{{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {3, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}));
  EXPECT_EQ(outlines->segment[1].point, (EngineVector<Point>{{6, 0}}));
}

TEST(Contours, FillingATracedRegionGivesItBack) {
  test::Random random(1);
  ErrorRecord error;
  for (int round = 0; round < 100; ++round) {
    // A lobed blob, which the image border may cut.
    const int lobes = random.Int(2, 5);
    const double radius = random.Real(10, 30);
    const double phase = random.Real(0, 2 * kPi);
    const Image blob = test::MakeMask({64, 56}, [&](int x, int y) {
      // The radius swings by a quarter, up to 37.5, which is more than the 32 and 28 pixels from
      // the centre to the borders. It stays above zero, so the blob is one region without holes.
      return std::hypot(x - 32, y - 28) <
             radius * (1 + 0.25 * std::sin(lobes * std::atan2(y - 28, x - 32) + phase));
    });
    const auto outlines = TraceContours(blob, error);
    ASSERT_TRUE(outlines);
    ASSERT_EQ(outlines->segment.size(), 1U) << round;
    ASSERT_EQ(FillContours(*outlines, error), blob) << round;
  }
}

TEST(Contours, FillsAllOutlinesAsOneChain) {
  // The left side is split over two segments. Closing each by itself would lose the row at the split.
  SegmentList outline{.size = {6, 4}};
  // The empty segment must not break the chain: (3, 1) goes on to (3, 2), and the end (0, 2)
  // closes to (0, 1).
  outline.segment = {{.point = {{0, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}}},
                     {},
                     {.point = {{3, 2}, {3, 3}, {2, 3}, {1, 3}, {0, 3}, {0, 2}}}};
  ErrorRecord error;
  EXPECT_EQ(FillContours(outline, error), test::DrawMask({"####..", "####..", "####..", "####.."}));
}

TEST(Contours, NoiseGivesOnlyChainsOfNeighbouringSetPixels) {
  test::Random random(2);
  ErrorRecord error;
  for (int round = 0; round < 50; ++round) {
    const Image mask = test::RandomMask(random, {40, 30}, random.Real(0, 1));
    const auto outlines = TraceContours(mask, error);
    ASSERT_TRUE(outlines);
    for (const Segment& outline : outlines->segment) {
      // Starting from the last point puts the closing step under test as well.
      Point previous = outline.point.back();
      for (const Point point : outline.point) {
        ASSERT_NE(mask(point.x, point.y), 0);
        // A sum of 2 is a diagonal step; 0 occurs where the outline is a single pixel.
        ASSERT_LE(Square(point.x - previous.x) + Square(point.y - previous.y), 2);
        previous = point;
      }
    }
  }
}

TEST(Contours, RefusesWhatAListCannotHold) {
  ErrorRecord error;
  // An image too wide is no obstacle while it has nothing to trace. At width 256 the last column,
  // 255, still fits 8 bits; at 257 column 256 does not.
  EXPECT_TRUE(TraceContours(Image({257, 3}), error)->segment.empty());
  EXPECT_TRUE(TraceContours(Image({256, 3}, kMaskSet), error));
  EXPECT_FALSE(TraceContours(Image({257, 3}, kMaskSet), error));
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kNotPossible);
  EXPECT_FALSE(FillContours({.size = {2, 10}}, error));
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kInvalidArgument);
}

}  // namespace
}  // namespace kel
