// K8WR6MAT: palm-vein enrolment, verification and identification. This is the one header that a host
// includes.
//
// A host creates a module, configures it, and brackets each enrolment, verification or identification with
// `ZelMatch_BeginProcess` and `ZelMatch_EndProcess`. Captures and templates travel as records of the
// companion library K8WR6COM.
//
// A module is used by one thread at a time; different modules are independent. Unless its comment says
// otherwise, a function returns `kZelOk` or a code of zel_codes.h, answers a null module with
// `kZelErrorNoModule`, and keeps none of the pointers that it is given. The details of a failure go to the
// companion library's error store and, as trace texts, to the host's callback.
#pragma once

#include "zel_base.h"
#include "zel_callbacks.h"
#include "zel_codes.h"
#include "zel_flags.h"
#include "zel_hand_pose.h"
#include "zel_logs.h"
#include "zel_params.h"
#include "zel_records.h"
#include "zel_settings.h"

ZEL_BEGIN_C

/// One instance of the library: its configuration, its engine and what it remembers about records.
typedef struct ZelModuleRecord* ZelModule;

// ---- Creation and release ----

/// Creates a module and, when the settings ask for them, its worker threads.
///
/// `companionHandle` accompanies every error detail and trace point, and `userContext` every callback. Sensor
/// kinds 3 and above have light beams and need `kZelParamCameraCalibration`.
///
/// Whenever `*handle` is not null afterwards, the host releases it with `ZelMatch_FreeModule`, even if the
/// call failed. Returns `kZelErrorArgument` without settings, `kZelErrorNoModule` when there is no memory for
/// the engine, and `kZelErrorProcessing` for any other failure.
ZEL_API uint32_t ZelMatch_InitModule(ZelModule* handle, uint64_t companionHandle, uint32_t sensorKind,
                                     const ModuleSettings* settings, uint64_t userContext);

/// Stops the workers and releases the module. The records that it made stay the host's. Accepts null, and
/// always returns `kZelOk`.
ZEL_API uint32_t ZelMatch_FreeModule(ZelModule handle);

// ---- Configuration ----

/// Replaces the companion handle.
ZEL_API uint32_t ZelMatch_SetTraceInfo(ZelModule handle, uint64_t companionHandle);

/// Sets the host's callback; null removes it.
ZEL_API uint32_t ZelMatch_SetCallBack(ZelModule handle, ZelCallback callback);

/// Sets a flag of zel_flags.h. Returns `kZelErrorProcessing` for a flag that cannot be set, and for a value
/// that the engine refuses; such a value stays stored all the same.
ZEL_API uint32_t ZelMatch_SetFlags(ZelModule handle, int32_t flag, uint32_t value);

/// Returns the value of a flag, or `ZEL_FLAG_UNKNOWN` for a null module or a flag that cannot be read.
ZEL_API uint32_t ZelMatch_GetFlags(ZelModule handle, int32_t flag);

/// Sets a parameter of zel_params.h from the `size` bytes at `data`. Returns `kZelErrorProcessing` for null
/// data, a parameter that cannot be set, a wrong size or a refused value.
ZEL_API uint32_t ZelMatch_SetParams(ZelModule handle, int32_t parameter, void* data, uint32_t size);

/// Copies a parameter into `buffer`, which holds `*size` bytes; the size is not written back. Returns
/// `kZelErrorProcessing` for a null pointer, a parameter that cannot be read or a wrong size.
ZEL_API uint32_t ZelMatch_GetParams(ZelModule handle, int32_t parameter, void* buffer, const uint32_t* size);

// ---- Process runs ----

/// Opens a run of one of the `kZelProcess` kinds: resets both logs and prepares the engine.
ZEL_API uint32_t ZelMatch_BeginProcess(ZelModule handle, int32_t mode);

/// Closes the run and, if it rated or matched anything, hands both logs to the host's callback.
ZEL_API uint32_t ZelMatch_EndProcess(ZelModule handle);

ZEL_END_C
