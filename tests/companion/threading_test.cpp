/*
 * Exercises events, threads, critical sections and the millisecond clock through their C
 * interface. One event holds back a group of threads that then count under a shared lock, and the
 * total is read after they have been waited for. The clock tests check a reading against the
 * standard clock and the limits of a 32-bit difference.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>

#include "zel_companion.h"

namespace {

uint32_t WaitFor(LLCEvent event, uint32_t milliseconds) {
  uint32_t result = 1;
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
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
    // The wait before this one used up the signal of the automatic event, but not that of the
    // manual one.
    EXPECT_EQ(WaitFor(event, 0), manualReset ? kLlcWaitSignalled : kLlcWaitTimedOut);
    // Set again, so that the reset has a signal to clear in both cases.
    LLC_SetEvent(event, nullptr);
    LLC_ResetEvent(event, nullptr);
    EXPECT_EQ(WaitFor(event, 0), kLlcWaitTimedOut);
    EXPECT_EQ(LLC_CloseHandle(event, nullptr), 0U);
  }
}

// Shared by all the counting threads. The total is a plain int, so it may be changed only under
// the lock while they run.
struct Counting {
  static constexpr int kSteps = 2000;
  LLCEvent start = nullptr;
  LLCCriticalSection lock{};
  int total = 0;
};

uint32_t Count(void* argument) {
  auto& counting = *static_cast<Counting*>(argument);
  // Holds each thread until all have been created; otherwise the first could finish before the
  // last one starts, and the lock would hardly be contested.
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
  // Manual reset, so that one signal releases all four threads. An automatic event would let one
  // through and leave the others waiting forever.
  ASSERT_EQ(LLC_CreateEvent(nullptr, 1, 0, nullptr, &counting.start, nullptr), 0U);
  ASSERT_EQ(LLC_InitializeCriticalSection(&counting.lock, nullptr), 0U);
  std::array<LLCThread, 4> threads{};
  for (LLCThread& thread : threads)
    ASSERT_EQ(LLC_Thread_Create(Count, &counting, 0, 0, &thread, nullptr), 0U);
  // The start event is not set yet, so the thread cannot have ended and the wait must time out.
  EXPECT_EQ(LLC_Thread_Wait(threads[0], 1, nullptr), kZelCompanionTimedOut);

  LLC_SetEvent(counting.start, nullptr);
  for (LLCThread thread : threads) {
    // The threads use a local object, so each must have ended before the total is read, the lock
    // deleted and the function left.
    EXPECT_EQ(LLC_Thread_Wait(thread, LLC_INFINITE, nullptr), 0U);
    EXPECT_EQ(LLC_Thread_Term(thread, nullptr), 0U);
  }
  EXPECT_EQ(counting.total, 4 * Counting::kSteps);
  LLC_DeleteCriticalSection(&counting.lock, nullptr);
  LLC_CloseHandle(counting.start, nullptr);
}

// Bracketed by readings of the standard steady clock, so that no load on the machine can fail it.
TEST(CompanionThreading, TheClockCountsMillisecondsOfTheSteadyClock) {
  const auto milliseconds = [] {
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
  };
  const uint64_t before = milliseconds();
  uint64_t now = 0;
  ASSERT_EQ(LLC_GetMilliSecond(&now, nullptr), 0U);
  const uint64_t after = milliseconds();
  // Equality is allowed, because all three readings can fall within the same millisecond.
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  EXPECT_EQ(LLC_GetMilliSecond(nullptr, nullptr), kZelCompanionBadArgument);
}

TEST(CompanionThreading, TheTimeBetweenTwoReadingsNeitherWrapsNorGoesBack) {
  constexpr uint64_t k32Bits = uint64_t{1} << 32;
  // A time that runs backwards gives 0, and one too long for 32 bits gives the largest value. Cut
  // to 32 bits instead, the step from 0 to k32Bits would give 0, and the one from 1 to k32Bits +
  // 1000 would give 999.
  const struct {
    uint64_t start, now;
    uint32_t milliseconds;
  } cases[] = {
      {1000, 3500, 2500},
      {7, 7, 0},
      {3500, 1000, 0},
      {k32Bits - 5, k32Bits + 5, 10},
      {0, k32Bits - 1, 0xFFFFFFFF},
      {0, k32Bits, 0xFFFFFFFF},
      {1, k32Bits + 1000, 0xFFFFFFFF},
      {UINT64_MAX - 1, UINT64_MAX, 1},
  };
  for (const auto& [start, now, milliseconds] : cases) {
    EXPECT_EQ(LLC_DiffSecond(start, now), milliseconds) << start << " to " << now;
  }
}

}  // namespace
