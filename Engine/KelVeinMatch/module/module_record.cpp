/*
 * Builds a module record with its defaults, and defines its destructor here, where MatchEngine is
 * a complete type as its unique_ptr requires.
 */
#include "module/module_record.h"

#include "engine/match_engine.h"

namespace kel {

ModuleRecord::ModuleRecord(uint64_t companionHandle, uint32_t sensorKind, uint64_t userContext)
    : host{.companionHandle = companionHandle, .userContext = userContext}, sensor{.kind = sensorKind} {
  identification.preferredTemplateFirst = sensor.HasBeams() ? 1 : 0;
}

ModuleRecord::~ModuleRecord() = default;

}  // namespace kel
