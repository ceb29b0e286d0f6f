/* What our companion library offers to tests: a look at its two memory families, and refused allocations. */
#ifndef ZEL_COMPANION_TESTING_H_
#define ZEL_COMPANION_TESTING_H_

#include <stdint.h>

#if !defined(_WIN32)
#define ZEL_TESTING_API __attribute__((visibility("default")))
#elif defined(ZEL_BUILDING_COMPANION)
#define ZEL_TESTING_API __declspec(dllexport)
#else
#define ZEL_TESTING_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** The state of both families, over all threads. */
typedef struct ZelMemoryCounts {
  int64_t moduleBlocks;     /**< Live blocks from LLCMAlloc. */
  int64_t engineBlocks;     /**< Live blocks from HVmalloc. */
  int64_t liveBytes;        /**< Their bytes. */
  int64_t peakBytes;        /**< The most live bytes since ZelTest_ResetPeak. */
  int64_t requests;         /**< Allocations and reallocations so far, refused ones included. */
  int64_t wrongFamilyFrees; /**< Blocks freed or resized by the other family so far. */
} ZelMemoryCounts;

ZEL_TESTING_API ZelMemoryCounts ZelTest_GetMemoryCounts(void);

ZEL_TESTING_API void ZelTest_ResetPeak(void);

/** Refuses the n-th request from now on, counted from 1 over both families. 0 withdraws the order. */
ZEL_TESTING_API void ZelTest_RefuseAllocation(int64_t n);

#ifdef __cplusplus
}
#endif

#endif
