// From a capture to a probe: the record that verification and identification compare.
#pragma once

#include "module/module_record.h"

namespace kel {

/// `ZelMatch_Process`.
void ProcessProbe(ModuleRecord& module, const InputBIR* input, BIRHandle* outputHandle);

}  // namespace kel
