#pragma once

#include <cstdint>

#include "zel_companion_testing.h"

namespace kel::test {

/// What has happened in the two memory families since construction.
class MemoryWatch {
 public:
  MemoryWatch() { ZelTest_ResetPeak(); }

  int64_t Requests() const { return ZelTest_GetMemoryCounts().requests - start_.requests; }
  int64_t PeakBytes() const { return ZelTest_GetMemoryCounts().peakBytes - start_.liveBytes; }

  /// True when every new block has gone back to its own family.
  bool Balanced() const {
    const ZelMemoryCounts now = ZelTest_GetMemoryCounts();
    return now.moduleBlocks == start_.moduleBlocks && now.engineBlocks == start_.engineBlocks &&
           now.wrongFamilyFrees == start_.wrongFamilyFrees;
  }

 private:
  ZelMemoryCounts start_ = ZelTest_GetMemoryCounts();
};

/// Refuses the n-th allocation (from 1) made during its lifetime.
class RefusedAllocation {
 public:
  explicit RefusedAllocation(int64_t n) : request_(ZelTest_GetMemoryCounts().requests + n) {
    ZelTest_RefuseAllocation(n);
  }
  RefusedAllocation(const RefusedAllocation&) = delete;
  RefusedAllocation& operator=(const RefusedAllocation&) = delete;
  ~RefusedAllocation() { ZelTest_RefuseAllocation(0); }

  bool Happened() const { return ZelTest_GetMemoryCounts().requests >= request_; }

 private:
  int64_t request_;
};

}  // namespace kel::test
