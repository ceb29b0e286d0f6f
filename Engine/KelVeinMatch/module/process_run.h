// The start and the end of an enrolment, a verification or an identification.
#pragma once

#include "module/module_record.h"

namespace kel {

/// Resets the logs and prepares the engine for the mode. When the engine refuses a step, those before stay
/// done.
void BeginProcess(ModuleRecord& module, ProcessMode mode);

/// Delivers the logs, and makes the engine forget the frames that it has seen.
void EndProcess(ModuleRecord& module);

}  // namespace kel
