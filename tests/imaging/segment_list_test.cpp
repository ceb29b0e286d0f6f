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

}  // namespace
}  // namespace kel
