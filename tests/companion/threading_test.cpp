#include <gtest/gtest.h>

#include <array>

#include "zel_companion.h"

namespace {

uint32_t WaitFor(LLCEvent event, uint32_t milliseconds) {
  uint32_t result = 1;
  EXPECT_EQ(LLC_CheckEvent(event, milliseconds, &result, nullptr), 0U);
  return result;
}

TEST(CompanionThreading, OnlyAManualResetEventOutlastsAWait) {
  for (const int32_t manualReset : {0, 1}) {
    LLCEvent event = nullptr;
    ASSERT_EQ(LLC_CreateEvent(nullptr, manualReset, 0, nullptr, &event, nullptr), 0U);
    EXPECT_EQ(WaitFor(event, 1), kLlcWaitTimedOut);
    LLC_SetEvent(event, nullptr);
    EXPECT_EQ(WaitFor(event, 0), kLlcWaitSignalled);
    EXPECT_EQ(WaitFor(event, 0), manualReset ? kLlcWaitSignalled : kLlcWaitTimedOut);
    LLC_SetEvent(event, nullptr);
    LLC_ResetEvent(event, nullptr);
    EXPECT_EQ(WaitFor(event, 0), kLlcWaitTimedOut);
    EXPECT_EQ(LLC_CloseHandle(event, nullptr), 0U);
  }
}

struct Counting {
  static constexpr int kSteps = 2000;
  LLCEvent start = nullptr;
  LLCCriticalSection lock{};
  int total = 0;
};

uint32_t Count(void* argument) {
  auto& counting = *static_cast<Counting*>(argument);
  WaitFor(counting.start, LLC_INFINITE);
  for (int step = 0; step < Counting::kSteps; ++step) {
    LLC_EnterCriticalSection(&counting.lock, nullptr);
    ++counting.total;
    LLC_LeaveCriticalSection(&counting.lock, nullptr);
  }
  return 0;
}

TEST(CompanionThreading, OneEventStartsAllThreadsAndTheLockOrdersThem) {
  Counting counting;
  ASSERT_EQ(LLC_CreateEvent(nullptr, 1, 0, nullptr, &counting.start, nullptr), 0U);
  ASSERT_EQ(LLC_InitializeCriticalSection(&counting.lock, nullptr), 0U);
  std::array<LLCThread, 4> threads{};
  for (LLCThread& thread : threads)
    ASSERT_EQ(LLC_Thread_Create(Count, &counting, 0, 0, &thread, nullptr), 0U);
  EXPECT_EQ(LLC_Thread_Wait(threads[0], 1, nullptr), kZelCompanionTimedOut);

  LLC_SetEvent(counting.start, nullptr);
  for (LLCThread thread : threads) {
    EXPECT_EQ(LLC_Thread_Wait(thread, LLC_INFINITE, nullptr), 0U);
    EXPECT_EQ(LLC_Thread_Term(thread, nullptr), 0U);
  }
  EXPECT_EQ(counting.total, 4 * Counting::kSteps);
  LLC_DeleteCriticalSection(&counting.lock, nullptr);
  LLC_CloseHandle(counting.start, nullptr);
}

TEST(CompanionThreading, TheClockCountsMilliseconds) {
  uint64_t start = 0;
  uint64_t now = 0;
  ASSERT_EQ(LLC_GetMilliSecond(&start, nullptr), 0U);
  LLC_MilliSleep(20);
  ASSERT_EQ(LLC_GetMilliSecond(&now, nullptr), 0U);
  EXPECT_GT(LLC_DiffSecond(start, now), 0U);
  EXPECT_EQ(LLC_DiffSecond(1000, 3500), 2500U);
  EXPECT_EQ(LLC_DiffSecond(now, start), 0U);
}

}  // namespace
