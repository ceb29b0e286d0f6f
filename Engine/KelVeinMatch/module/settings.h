// From the host's settings block to the module's own units.
#pragma once

#include "module/module_record.h"
#include "zel_settings.h"

namespace kel {

/// Copies the settings into the record. The engine learns of them in `SetUpModule`.
void LoadModuleSettings(ModuleRecord& module, const ModuleSettings& settings);

}  // namespace kel
