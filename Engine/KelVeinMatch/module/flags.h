// The flags of zel_flags.h.
#pragma once

#include <cstdint>

#include "module/module_record.h"

namespace kel {

/// Stores the value and then passes it on, so a value that the engine refuses stays stored; 0 templates per
/// enrolment is refused before it is stored. Refuses with `kZelErrorProcessing` or `kZelErrorNoModule`.
void SetFlag(ModuleRecord& module, int32_t flag, uint32_t value);

/// `ZEL_FLAG_UNKNOWN` for a flag that cannot be read.
uint32_t GetFlag(ModuleRecord& module, int32_t flag) noexcept;

}  // namespace kel
