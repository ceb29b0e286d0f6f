// The commands that make, re-arm, empty and release records. They take the host's pointers as they come;
// zel_commands.h describes them.
#pragma once

#include <cstdint>

#include "module/module_record.h"

namespace kel {

/// `kZelCommandRearmRecord`
void RejectCaptureCommand(ModuleRecord& module, const BIRHandle* handle);

/// `kZelCommandReleaseRawCaptures`
void ReleaseBlockListCommand(ModuleRecord& module, BIR* record);

/// `kZelCommandEmptyRecord`
void DropBIRWorkRecord(ModuleRecord& module, const BIRHandle* handle);

/// `kZelCommandReleaseRecord`
void ReleaseRecordCommand(ModuleRecord& module, const BIRHandle* handle, const int32_t* keep);

/// `kZelCommandPackTemplate`
void PackTemplateCommand(ModuleRecord& module, const int32_t* size, const uint8_t* bytes, BIR** record);

/// `kZelEnrolResetEngine`: discards the engine's captures and its template. Returns `kZelOk` or
/// `kZelErrorProcessing`, which is not traced.
[[nodiscard]] uint32_t RestartEnrolTemplate(ModuleRecord& module);

}  // namespace kel
