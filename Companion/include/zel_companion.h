// Our companion library K8WR6COM, for hosts: the functions that K8WR6MAT imports, and besides them the making
// and freeing of records and a look into the error store. Compiles as C and as C++.
#pragma once

#include "companion.h"

ZEL_BEGIN_C

/// The error codes of this library.
enum ZEL_U32 {
  kZelCompanionNoMemory = 0x8001,
  kZelCompanionBadArgument = 0x8002,
  kZelCompanionBadHandle = 0x8003,
  kZelCompanionBadCapture = 0x8004,
  kZelCompanionTimedOut = 0x8005,
  kZelCompanionSystemError = 0x8006,
};

// ---- Records ----
// A handle names one record while the record lives, and is never given out again. Once the record is freed,
// by `Zel_FreeBIR`, K8WR6MAT's `kZelCommandReleaseRecord` or `LLCSafeFree`, its handle is dead: like a handle
// that was never given out, it is refused with `kZelCompanionBadHandle` wherever it is resolved.

/// Values of `InputBIR::form`.
enum ZEL_U32 {
  kZelInputHandle = 1,  ///< `record` points to a `BIRHandle`; a handle of 0 is "no record".
  kZelInputRecord = 2,  ///< `record` points to a `BIR`.
};

/// The planes that a host can supply. The last plane of a capture holds this library's own bookkeeping.
enum ZEL_U32 { kZelImagePlaneCount = kZelPlaneCount - 1 };

/// What a sensor delivers; see `CaptBioDataPtrs` for the values.
typedef struct ZelCapture {
  uint16_t width;
  uint16_t height;
  uint16_t valueA;
  uint16_t valueB;
  uint16_t captureValues[kZelCaptureValueCount];
  /// Indexed by the `kZelPlane` constants: width x height bytes each, or null for an absent plane.
  const uint8_t* planes[kZelImagePlaneCount];
} ZelCapture;

/// Makes a capture record that holds copies of the planes. Returns 0 or an error code.
ZEL_IMPORT uint32_t Zel_CreateCaptureBIR(const ZelCapture* capture, BIRHandle* handle);

/// Makes a record from a copy of `size` bytes, such as the stored data of a template record. Returns 0 or an
/// error code.
ZEL_IMPORT uint32_t Zel_CreateBIR(const void* data, uint32_t size, BIRHandle* handle);

/// Frees a record and its data. A handle of 0, or a dead one, is ignored. A module that has opened the record
/// keeps what it knows of it until its next `ZelMatch_EndProcess` at the latest; the module's release command
/// gives that back at once.
ZEL_IMPORT void Zel_FreeBIR(BIRHandle handle);

/// The bytes that `LLCMakeBmp` writes for an image of this size; 0 when it would refuse the size.
ZEL_IMPORT uint32_t LLCGetBmpSize(uint32_t width, uint32_t height);

// ---- Error store and trace points ----
// A companion handle is any number that the host chooses; details and points are filed under it.

/// How many of the newest entries are kept per handle.
enum ZEL_U32 {
  kLlcKeptErrors = 64,
  kLlcKeptTracePoints = 4096,
};

/// The arguments of one call of `LLCError_SetErrorInfo` or `LLCError_SetErrorInfoExt`.
typedef struct LLCErrorInfo {
  uint32_t level;
  uint32_t code;
  uint32_t category;
  uint32_t origin;
  uint16_t function;
  uint16_t point;
  uint32_t values[9];
} LLCErrorInfo;

/// Removes the oldest detail of the handle and copies it out. Returns 0 when there is none.
ZEL_IMPORT int32_t LLCError_TakeErrorInfo(uint64_t handle, LLCErrorInfo* info);

/// The arguments of one call of `LLCTrace_Point` or `LLCTrace_PointData`.
typedef struct LLCTraceInfo {
  uint32_t category;
  uint32_t level;
  uint16_t function;
  uint16_t point;
  uint32_t size;     ///< As given.
  uint8_t data[32];  ///< The first bytes.
} LLCTraceInfo;

/// Trace points are dropped unless recording is on. It starts off, and applies to all handles.
ZEL_IMPORT void LLCTrace_SetRecording(int32_t on);

/// Removes the oldest trace point of the handle and copies it out. Returns 0 when there is none.
ZEL_IMPORT int32_t LLCTrace_TakePoint(uint64_t handle, LLCTraceInfo* info);

ZEL_END_C
