// What the host can ask about a record. Refusals are returned as codes, and leave no trace text.
#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "module/module_record.h"

namespace kel {

/// `ZelMatch_GetBIRInfo` for a record with data.
uint32_t GetRecordItem(ModuleRecord& module, uint32_t item, BIR& record, void* buffer, uint32_t* size);

/// `ZelMatch_GetBIRInfo2` for a record with data. `bitmapMade` is written only when there is a bitmap.
uint32_t RenderRecord(ModuleRecord& module, BIR& record, MutableByteView bitmap, ZelRecordStatus& status,
                      uint32_t& bitmapMade);

}  // namespace kel
