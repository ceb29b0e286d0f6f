/*
 * Files error details and trace points under a handle and takes them back, checking which are kept
 * and which are dropped.
 */
#include <gtest/gtest.h>

#include "zel_companion.h"

namespace {

TEST(CompanionDiagnostics, KeepsTheNewestDetailsOfEachHandleInOrder) {
  // One round more than fits: point 0 is pushed out, and points 1 to kLlcKeptErrors stay.
  for (uint16_t point = 0; point <= kLlcKeptErrors; ++point) {
    LLCError_SetErrorInfo(1, 3, kLlcErrorMemory, kLlcCategoryModule, 0, 50, point, 7, 0, 0, 0);
  }
  // An entry for handle 2 must not cost handle 1 one of its places.
  LLCError_SetErrorInfoExt(2, 3, kLlcErrorData, kLlcCategoryModule, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9);

  LLCErrorInfo info;
  for (uint16_t point = 1; point <= kLlcKeptErrors; ++point) {
    ASSERT_TRUE(LLCError_TakeErrorInfo(1, &info));
    EXPECT_EQ(info.point, point);
  }
  EXPECT_FALSE(LLCError_TakeErrorInfo(1, &info));
  ASSERT_TRUE(LLCError_TakeErrorInfo(2, &info));
  EXPECT_EQ(info.values[8], 9U);
}

TEST(CompanionDiagnostics, RecordsTracePointsOnlyOnRequest) {
  const char text[64] = "longer than the thirty-two bytes that are kept";
  LLCTrace_Point(1, kLlcCategoryModule, 2, 79, 8);
  LLCTrace_SetRecording(1);
  LLCTrace_PointData(1, kLlcCategoryModule, 0, 79, 13, text, sizeof text);
  LLCTrace_SetRecording(0);

  LLCTraceInfo info;
  ASSERT_TRUE(LLCTrace_TakePoint(1, &info));
  // Point 8 came before recording was on, so 13 is the first to be found.
  EXPECT_EQ(info.point, 13);
  // The size is the full 64 that was passed, though index 31 is the last byte kept.
  EXPECT_EQ(info.size, sizeof text);
  EXPECT_EQ(info.data[31], text[31]);
  EXPECT_FALSE(LLCTrace_TakePoint(1, &info));
}

}  // namespace
