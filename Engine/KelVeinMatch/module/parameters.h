// The parameters of zel_params.h. Both functions refuse with `kZelErrorProcessing` or `kZelErrorNoModule`.
#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "module/module_record.h"

namespace kel {

/// `data` may be null only for the abort callback. Nothing is read or written beyond `size` bytes of it.
void SetParameter(ModuleRecord& module, int32_t parameter, void* data, uint32_t size);

void GetParameter(ModuleRecord& module, int32_t parameter, MutableByteView buffer);

/// Stores `kZelParamMissCount`, and a value above 6 as 6. Any thread may call it.
void SetParam55Value(ModuleRecord& module, uint32_t value);

}  // namespace kel
