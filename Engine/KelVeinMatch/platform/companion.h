// Everything that K8WR6MAT imports from the companion library K8WR6COM. Compiles as C and as C++.
#pragma once

#include "zel_base.h"
#include "zel_records.h"

#if !defined(_WIN32)
#define ZEL_IMPORT __attribute__((visibility("default")))
#elif defined(ZEL_BUILDING_COMPANION)
#define ZEL_IMPORT __declspec(dllexport)
#else
#define ZEL_IMPORT __declspec(dllimport)
#endif

ZEL_BEGIN_C

// ---- Memory ----
// Two families. A null result means exhausted, both free functions accept null, and a block goes back to the
// family that it came from.

ZEL_IMPORT void* LLCMAlloc(uint64_t size);
ZEL_IMPORT void* LLCReAlloc(void* block, uint64_t size);
ZEL_IMPORT void LLCSafeFree(void* block);

ZEL_IMPORT void* HVmalloc(uint64_t size);
ZEL_IMPORT void* HVrealloc(void* block, uint64_t size);
ZEL_IMPORT void HVfree(void* block);

// ---- Error store and trace points ----
// Callable from any thread. `handle` is the companion handle that the host gave to the module.

/// The code of an error detail.
enum ZEL_U32 {
  kLlcErrorMemory = 0x3020001,
  kLlcErrorInternal = 0x3040001,
  kLlcErrorData = 0x203000A,
};

/// Who reports an error detail or a trace point.
enum ZEL_U32 {
  kLlcCategoryModule = 0x200,
  kLlcCategoryEngine = 0x300,
  kLlcCategoryRendering = 0xA00,
};

/// The level of an error detail.
enum ZEL_U32 {
  kLlcLevelInternal = 1,
  kLlcLevelError = 3,
};

/// Stores one error detail. `point` is a source line, or numbers the places of failure within `function`.
ZEL_IMPORT void LLCError_SetErrorInfo(uint64_t handle, uint32_t level, uint32_t code, uint32_t category,
                                      uint32_t origin, uint16_t function, uint16_t point, uint32_t value0,
                                      uint32_t value1, uint32_t value2, uint32_t value3);

/// The same with nine values.
ZEL_IMPORT void LLCError_SetErrorInfoExt(uint64_t handle, uint32_t level, uint32_t code, uint32_t category,
                                         uint32_t origin, uint16_t function, uint16_t point, uint32_t value0,
                                         uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                                         uint32_t value5, uint32_t value6, uint32_t value7, uint32_t value8);

/// Notes that a point of a function was passed.
ZEL_IMPORT void LLCTrace_Point(uint64_t handle, uint32_t category, uint32_t level, uint16_t function,
                               uint16_t point);

/// The same with a copy of `size` bytes.
ZEL_IMPORT void LLCTrace_PointData(uint64_t handle, uint32_t category, uint32_t level, uint16_t function,
                                   uint16_t point, const void* data, uint32_t size);

// ---- Records ----
// Those that return a `uint32_t` return 0 or an error code.

ZEL_IMPORT uint32_t Zel_GetBIRPtr(const InputBIR* input, BIR** record);
ZEL_IMPORT uint32_t Zel_GetBIRFromHandle(BIRHandle handle, BIR** record);
ZEL_IMPORT BIRHandle Zel_GetHandleFromBIR(const BIR* record);

/// Makes a record without data. The record, like the data that it is given later, is `LLCMAlloc` memory.
ZEL_IMPORT uint32_t Zel_AllocEmptyBIR(BIR** record);

/// Points `fields` into a capture, or into a copy of its first (captured-header size + plane sizes) bytes.
ZEL_IMPORT uint32_t Zel_GetCaptBioDataPtrs(void* capture, CaptBioDataPtrs* fields, uint32_t reserved);

// ---- Layouts and rendering ----
// These return nonzero for success.

/// One field of a packed layout: an array of `count` elements.
typedef struct LLCStructInfo {
  uint32_t elementSize;
  int32_t count;        ///< -1 takes the count from the value of an earlier field.
  uint32_t countField;  ///< The index of that field.
} LLCStructInfo;

/// Measures a layout. `data` may be null when every count is fixed.
ZEL_IMPORT int32_t LLCGetBytesByStructInfo(const void* data, const LLCStructInfo* fields, uint32_t fieldCount,
                                           uint32_t* size);

/// Writes the address of each field of the layout at `*cursor`, and moves the cursor past the last.
ZEL_IMPORT int32_t LLCGetPtrsByStructInfo(uint8_t** pointers, uint8_t** cursor, const LLCStructInfo* fields,
                                          uint32_t fieldCount);

/// Nonzero on a big-endian host.
ZEL_IMPORT int32_t LLCIsBigEndianSystem(void);

/// Writes a copy of an image that is adjusted for viewing.
ZEL_IMPORT int32_t LLCCompensation2(uint8_t* output, const uint8_t* pixels, uint32_t width, uint32_t height);

/// Writes a grey image as a BMP file into the `capacity` bytes at `bitmap`. `bitsPerPixel` is 8.
ZEL_IMPORT int32_t LLCMakeBmp(uint8_t* bitmap, uint32_t capacity, const uint8_t* pixels, uint32_t width,
                              uint32_t height, uint32_t bitsPerPixel);

// ---- Threads, events, locks and time ----
// Those with a `systemError` return 0 or an error code, and store the system's error number unless it is
// null.

typedef struct LLCThreadRecord* LLCThread;
typedef struct LLCEventRecord* LLCEvent;
typedef uint32_t (*LLCThreadProcedure)(void* argument);

/// Room for a lock.
typedef struct LLCCriticalSection {
  uint64_t opaque[5];
} LLCCriticalSection;

/// A wait without a time limit.
#define LLC_INFINITE 0xFFFFFFFFU

/// How a wait for an event ended.
enum ZEL_U32 {
  kLlcWaitSignalled = 0,
  kLlcWaitTimedOut = 258,
};

ZEL_IMPORT uint32_t LLC_Thread_Create(LLCThreadProcedure procedure, void* argument, uint32_t stackSize,
                                      uint32_t flags, LLCThread* thread, uint32_t* systemError);
/// Returns 0 once the thread has ended, and an error code when the time runs out first.
ZEL_IMPORT uint32_t LLC_Thread_Wait(LLCThread thread, uint32_t milliseconds, uint32_t* systemError);
/// Returns when the thread runs no more.
ZEL_IMPORT uint32_t LLC_Thread_TermForce(LLCThread thread, uint32_t exitCode, uint32_t* systemError);
/// Releases the handle of a thread that has ended.
ZEL_IMPORT uint32_t LLC_Thread_Term(LLCThread thread, uint32_t* systemError);

/// `attributes` and `name` are null. An event that is not `manualReset` is reset by the wait that it ends.
ZEL_IMPORT uint32_t LLC_CreateEvent(const void* attributes, int32_t manualReset, int32_t initiallySet,
                                    const char* name, LLCEvent* event, uint32_t* systemError);
ZEL_IMPORT uint32_t LLC_SetEvent(LLCEvent event, uint32_t* systemError);
ZEL_IMPORT uint32_t LLC_ResetEvent(LLCEvent event, uint32_t* systemError);
/// Waits for the event. Running out of time is no error: `waitResult` tells.
ZEL_IMPORT uint32_t LLC_CheckEvent(LLCEvent event, uint32_t milliseconds, uint32_t* waitResult,
                                   uint32_t* systemError);
ZEL_IMPORT uint32_t LLC_CloseHandle(LLCEvent event, uint32_t* systemError);

ZEL_IMPORT uint32_t LLC_InitializeCriticalSection(LLCCriticalSection* lock, uint32_t* systemError);
ZEL_IMPORT uint32_t LLC_EnterCriticalSection(LLCCriticalSection* lock, uint32_t* systemError);
ZEL_IMPORT uint32_t LLC_LeaveCriticalSection(LLCCriticalSection* lock, uint32_t* systemError);
ZEL_IMPORT uint32_t LLC_DeleteCriticalSection(LLCCriticalSection* lock, uint32_t* systemError);

ZEL_IMPORT void LLC_MilliSleep(uint32_t milliseconds);
/// Reads a steady clock that counts milliseconds.
ZEL_IMPORT uint32_t LLC_GetMilliSecond(uint64_t* now, uint32_t* systemError);
/// The milliseconds between two readings of that clock: 0 when `now` is the earlier one, and at most
/// 0xFFFFFFFF.
ZEL_IMPORT uint32_t LLC_DiffSecond(uint64_t start, uint64_t now);

ZEL_END_C
