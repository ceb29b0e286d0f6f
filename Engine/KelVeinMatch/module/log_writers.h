// What the logs are told about captures and templates. Nothing here fails: what the engine cannot tell stays
// unwritten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "module/module_record.h"

namespace kel {

/// Makes the capture's value A the module's last capture value, and opens the capture's history entry.
void AppendHistoryEntry(ModuleRecord& module, const CaptBioDataPtrs& capture);

/// Completes the current entry with the engine's verdict, crop box and blob check.
void AddCaptureStats(ModuleRecord& module, int32_t verdict);

/// Describes the outline and vein pages of a template in as many of `entries` as it needs, and stores that
/// number in `count`. For an empty or unreadable template, nothing is written. Touches only its arguments.
void CopyTemplateRecordsToLog(MatchEngine& engine, ByteView stream, std::span<TemplateLogEntry> entries,
                              uint8_t& count);

/// Describes template `index` of an enrolment after it was made smaller, if the log has a slot for it.
void LogShapedTemplate(ModuleRecord& module, size_t index, ByteView stream);

/// The entries that belong to template `index` (below `kZelLoggedTemplates`) in a region of the `MatchLog`.
inline std::span<TemplateLogEntry> LogSlot(std::span<TemplateLogEntry> region, size_t index) {
  return region.subspan(index * kZelEntriesPerSlot, kZelEntriesPerSlot);
}

}  // namespace kel
