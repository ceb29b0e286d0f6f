// How the library calls back into the host. Both callbacks receive the user context that was given to
// `ZelMatch_InitModule`.
//
// A module takes one call at a time; zel_match.h says what a call that meets another gets. While a call is
// under way its callbacks, on the caller's thread or on a worker's, may make only the calls that read, and
// the abort requests: `ZelMatch_GetFlags`, `ZelMatch_GetParams` and `ZelMatch_IccEmuVerify2` are answered as
// usual and change nothing that the call under way reads, and `kZelCommandRequestAbort` and
// `kZelCommandClearAbort` may come from any thread at any time. Any other call on the module from a callback
// is refused, untraced, and changes nothing.
#pragma once

#include "zel_base.h"

/// Receives logs, progress, events and traces. `data` is valid only during the call; the result is ignored.
/// The trace texts of an identification worker that fails arrive on that worker's thread.
typedef uint32_t (*ZelCallback)(uint64_t userContext, int32_t kind, const void* data);

/// What `data` points to.
enum ZEL_U32 {
  kZelCallbackLog = 1,       ///< A `LogBlock`.
  kZelCallbackProgress = 2,  ///< An `IdentifyProgress`.
  kZelCallbackEvent = 3,     ///< A `CallbackEvent`.
  kZelCallbackTrace = 4,     ///< A zero-terminated text; only while `kZelFlagTrace` is set.
};

/// A `ProcessLog` or a `MatchLog`; the size tells which.
typedef struct LogBlock {
  const void* log;
  uint32_t size;
} LogBlock;

ZEL_ASSERT_OFFSET(LogBlock, size, 8);
ZEL_ASSERT_SIZE(LogBlock, 16);

/// Sent after each candidate of a plain identification with compact templates.
typedef struct IdentifyProgress {
  uint32_t position;  ///< Of the candidate, from 0.
  float score;
  float progress;  ///< (position + 1) / (3 x candidate count).
} IdentifyProgress;

ZEL_ASSERT_SIZE(IdentifyProgress, 12);
ZEL_ASSERT_OFFSET(IdentifyProgress, score, 4);
ZEL_ASSERT_OFFSET(IdentifyProgress, progress, 8);

/// Something has been decided about a capture.
typedef struct CallbackEvent {
  uint32_t event;
  int32_t value;
  uint32_t reserved[2];
} CallbackEvent;

ZEL_ASSERT_SIZE(CallbackEvent, 16);
ZEL_ASSERT_OFFSET(CallbackEvent, value, 4);
ZEL_ASSERT_OFFSET(CallbackEvent, reserved, 8);

enum ZEL_U32 {
  kZelEventCaptureRated = 2,       ///< By `ZelMatch_Process`; the value is the engine's verdict.
  kZelEventEnrolCaptureRated = 3,  ///< By `ZelMatch_CreateTemplate`; the value is the engine's verdict.
  kZelEventDistanceChecked = 4,    ///< The value is 1 when the distance is usable, else 0.
};

/// Polled during verification and identification; `reserved` is 0. An answer other than the two below stops
/// the call, which then returns that answer.
typedef uint32_t (*ZelAbortCallback)(uint64_t userContext, uint32_t reserved);

enum ZEL_U32 {
  kZelAbortContinue = 0,
  kZelAbortQuietly = 0x1000000,  ///< Stop, and return `kZelOk`.
};
