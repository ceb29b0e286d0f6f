/*
 * Tests the check that looks for bright spots lying on a circle round the image centre. Spots of a
 * fitting size within an annulus become labels, triples of labels give circles, and the verdict
 * follows from how many of eight directions hold a spot. Too many labels flag without a search,
 * and a failed allocation must end in an exception or an empty result.
 */
#include "checks/ring_check.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <vector>

#include "support/memory_watch.h"
#include "support/painting.h"

namespace kel::test {
namespace {

struct Ring {
  std::vector<double> degrees;
  double radius = 100;
  int shift = 0;  ///< Of its centre, to the right.
  int reach = 2;
  // The dimmest grey that still counts; 239 is tested as too dim.
  uint8_t grey = 240;
};

Image PaintRing(const Ring& ring) {
  Image image(kCaptureSize, 100);
  for (const double degrees : ring.degrees) {
    const double angle = degrees * kPi / 180;
    PaintSquare(image, 320 + ring.shift + Round(ring.radius * std::cos(angle)),
                240 - Round(ring.radius * std::sin(angle)), ring.reach, ring.grey);
  }
  return image;
}

std::vector<double> Evenly(int count) {
  std::vector<double> degrees;
  for (int i = 0; i < count; ++i) degrees.push_back(360.0 * i / count);
  return degrees;
}

TEST(RingCheck, FlagsSpotsInThreeOfTheEightDirections) {
  const struct {
    const char* name;
    Ring ring;
    // The number of triples bounds the circles: 3 labels give 1, 8 give 56 and 2 give none. A
    // direction accepts a spot 13 degrees off but not one 17 degrees off, and two spots in one
    // direction count once.
    int labels, circles, directions;
  } cases[] = {
      {"on the directions", {{0, 90, 225}}, 3, 1, 3},
      {"13 degrees off, one across the half turn", {{13, 103, 193}}, 3, 1, 3},
      {"one 17 degrees off", {{0, 90, 197}}, 3, 1, 2},
      {"between the directions", {{22, 112, 247}}, 3, 1, 0},
      {"two in one direction", {{-10, 10, 135}}, 3, 1, 2},
      {"all eight", {Evenly(8)}, 8, 56, 8},
      {"on a line", {{0, 180}}, 2, 0, 0},
      {"centre 30 off", {.degrees = {0, 90, 180}, .shift = 30}, 3, 1, 3},
      {"centre 31 off", {.degrees = {0, 90, 180}, .shift = 31}, 3, 0, 0},
      {"beyond the annulus", {.degrees = {0, 90, 180}, .radius = 185}, 0, 0, 0},
      {"inside the annulus", {.degrees = {0, 90, 180}, .radius = 25}, 0, 0, 0},
      {"too small", {.degrees = {0, 90, 180}, .reach = 1}, 0, 0, 0},
      {"too large", {.degrees = {0, 90, 180}, .reach = 16}, 0, 0, 0},
      {"too dim", {.degrees = {0, 90, 180}, .grey = 239}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RingCheckResult result = CheckRingLabels(PaintRing(c.ring), {}).value();
    EXPECT_EQ(result.validLabels, c.labels);
    EXPECT_EQ(result.circles, c.circles);
    EXPECT_EQ(result.occupiedDirections, c.directions);
    EXPECT_EQ(result.verdict, FlaggedIf(c.directions >= 3));
  }
}

TEST(RingCheck, FlagsTooManySpotsWithoutASearch) {
  // Nine of eight directions can't be reached, so a flag here can come from the number of labels
  // alone.
  const RingCheckParams neverARing{.minOccupiedDirections = 9};
  EXPECT_EQ(CheckRingLabels(PaintRing({Evenly(15)}), neverARing)->verdict, CheckVerdict::kPass);
  const auto result = CheckRingLabels(PaintRing({Evenly(16)}), neverARing);
  EXPECT_EQ(result->verdict, CheckVerdict::kFlagged);
  EXPECT_STREQ(result->trace.Text(), "[ ValidLabelNum=16 CircleCt=4096 CtAngleWithCofG=8/8 Th=9 ]");
}

TEST(RingCheck, JudgesTheCirclesFoundWhenThereAreTooMany) {
  // With a label limit of 0 the search runs even for 40 spots. They have 9880 triples, and the
  // count stops at 4096.
  const auto result = CheckRingLabels(PaintRing({Evenly(40)}), {.maxValidLabels = 0});
  EXPECT_EQ(result->circles, 4096);
  EXPECT_EQ(result->verdict, CheckVerdict::kFlagged);
}

// Labelling and the circle search need memory; a check that could not have it must not pass the capture.
TEST(RingCheck, NoRefusedAllocationLetsItAnswer) {
  const Image image = PaintRing({{0, 90, 225}});
  // Each round refuses a later allocation, until a run completes without meeting the refusal. That
  // run must flag the ring; the runs before it may throw or return nothing, but not give a
  // verdict.
  for (int64_t n = 1;; ++n) {
    const RefusedAllocation refused(n);
    std::optional<RingCheckResult> result;
    try {
      result = CheckRingLabels(image, {});
    } catch (const std::bad_alloc&) {
      EXPECT_TRUE(refused.Happened());
      continue;
    }
    if (!refused.Happened()) {
      EXPECT_EQ(result->verdict, CheckVerdict::kFlagged);
      EXPECT_GT(n, 2) << "the mask and the labels take memory";
      break;
    }
    EXPECT_FALSE(result) << n;
  }
}

TEST(RingCheck, RefusesAnAnnulusThatIsInsideOut) {
  // The outer radius is 180 by default. An annulus of equal radii is still accepted.
  EXPECT_FALSE(CheckRingLabels(PaintRing({}), {.innerRadius = 181}));
  EXPECT_TRUE(CheckRingLabels(PaintRing({}), {.innerRadius = 180}));
}

}  // namespace
}  // namespace kel::test
