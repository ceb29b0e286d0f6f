// The commands with which the host runs the image checks itself; zel_commands.h describes them.
#pragma once

#include <cstdint>

#include "module/module_record.h"

namespace kel {

/// Each takes the host's pointer to a capture's handle, and answers with a `kZelCheckResult`.
/// @{
void CheckRecordCapture(ModuleRecord& module, const BIRHandle* handle, int32_t& result);
void PrepareCaptureCheck(ModuleRecord& module, const BIRHandle* handle, int32_t& result);
void CheckBIRIntensityRatio(ModuleRecord& module, const BIRHandle* handle, int32_t& result);
void CheckBIRHasImagePair(ModuleRecord& module, const BIRHandle* handle, int32_t& result);
void CheckCaptureQuality(ModuleRecord& module, const BIRHandle* handle, int32_t& result);
void RunAllCaptureChecks(ModuleRecord& module, const BIRHandle* handle, int32_t& result);
void CheckImageDifference(ModuleRecord& module, const BIRHandle* handle, int32_t& result);
/// @}

}  // namespace kel
