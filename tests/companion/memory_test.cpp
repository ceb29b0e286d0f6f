/*
 * Checks the block counters of two allocator families and a resize that is refused. Counts are
 * compared with a snapshot, so blocks left from earlier do not matter.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "zel_companion.h"
#include "zel_companion_testing.h"

namespace {

TEST(CompanionMemory, CountsEachFamilyAndNoticesTheWrongOne) {
  const ZelMemoryCounts before = ZelTest_GetMemoryCounts();
  void* moduleBlock = LLCMAlloc(10);
  void* engineBlock = HVmalloc(20);
  ZelMemoryCounts now = ZelTest_GetMemoryCounts();
  EXPECT_EQ(now.moduleBlocks, before.moduleBlocks + 1);
  EXPECT_EQ(now.engineBlocks, before.engineBlocks + 1);
  EXPECT_EQ(now.liveBytes, before.liveBytes + 30);

  LLCSafeFree(moduleBlock);
  EXPECT_EQ(ZelTest_GetMemoryCounts().wrongFamilyFrees, before.wrongFamilyFrees);
  // A block from HVmalloc: the free is counted as wrong, yet the 20 bytes still leave liveBytes.
  LLCSafeFree(engineBlock);
  now = ZelTest_GetMemoryCounts();
  EXPECT_EQ(now.wrongFamilyFrees, before.wrongFamilyFrees + 1);
  EXPECT_EQ(now.liveBytes, before.liveBytes);
}

TEST(CompanionMemory, ARefusedResizeKeepsTheBlock) {
  // Counted from here, HVmalloc is request 1 and the first HVrealloc request 2; the third request
  // succeeds.
  ZelTest_RefuseAllocation(2);
  auto* block = static_cast<char*>(HVmalloc(4));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "abc", 4);
  // The null result is not assigned to block, which would lose the only pointer to memory that is
  // still owned.
  EXPECT_EQ(HVrealloc(block, 100), nullptr);
  block = static_cast<char*>(HVrealloc(block, 100));
  EXPECT_STREQ(block, "abc");
  HVfree(block);
}

}  // namespace
