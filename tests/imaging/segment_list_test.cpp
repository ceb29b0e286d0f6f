#include "imaging/segment_list.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

TEST(SegmentList, AppendingStopsAt32768Entries) {
  ErrorRecord error;
  Segment segment;
  SegmentList list;
  for (int i = 0; i < 32768; ++i) {
    ASSERT_TRUE(AddSegmentPoint(segment, {1, 2}, error));
    ASSERT_TRUE(AddSegment(list, {}, error));
  }
  EXPECT_FALSE(AddSegmentPoint(segment, {1, 2}, error));
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kNotPossible);
  EXPECT_FALSE(AddSegment(list, {}, error));
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kNotPossible);
  EXPECT_EQ(segment.point.size(), 32768U);
  EXPECT_EQ(list.segment.size(), 32768U);
}

// Slots come 8 at first, then twice the entries in use whenever all are taken, whoever allocated them.
TEST(SegmentList, AppendingAllocatesEightSlotsThenTwiceTheCount) {
  const struct {
    size_t given, appended, slots;
  } cases[] = {{0, 1, 8}, {0, 8, 8}, {0, 9, 16}, {0, 17, 32}, {0, 33, 64}, {5, 1, 10}, {5, 6, 20}};
  for (const auto& c : cases) {
    ErrorRecord error;
    Segment segment{.point = EngineVector<Point>(c.given)};
    SegmentList list{.segment = EngineVector<Segment>(c.given)};
    ASSERT_EQ(segment.point.capacity(), c.given);
    ASSERT_EQ(list.segment.capacity(), c.given);
    for (size_t i = 0; i < c.appended; ++i) {
      ASSERT_TRUE(AddSegmentPoint(segment, {1, 2}, error));
      ASSERT_TRUE(AddSegment(list, {}, error));
    }
    EXPECT_EQ(segment.point.capacity(), c.slots) << c.given << " + " << c.appended;
    EXPECT_EQ(list.segment.capacity(), c.slots) << c.given << " + " << c.appended;
  }
}

}  // namespace
}  // namespace kel
