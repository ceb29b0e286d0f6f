// Everything that K8WR6MAT imports from the companion library K8WR6COM.
#pragma once

#include <cstdint>

#if !defined(_WIN32)
#define ZEL_IMPORT __attribute__((visibility("default")))
#elif defined(ZEL_BUILDING_COMPANION)
#define ZEL_IMPORT __declspec(dllexport)
#else
#define ZEL_IMPORT __declspec(dllimport)
#endif

extern "C" {

// Two memory families. A null result means exhausted, both free functions accept null, and a block goes back
// to the family that it came from.

ZEL_IMPORT void* LLCMAlloc(uint64_t size);
ZEL_IMPORT void* LLCReAlloc(void* block, uint64_t size);
ZEL_IMPORT void LLCSafeFree(void* block);

ZEL_IMPORT void* HVmalloc(uint64_t size);
ZEL_IMPORT void* HVrealloc(void* block, uint64_t size);
ZEL_IMPORT void HVfree(void* block);

}  // extern "C"
