/*
 * Turns status codes into exceptions that name the failing call, and acquires modules and process
 * runs in constructors.
 */
#include "host/session.h"

#include <string>

namespace example {

Error::Error(const char* call, uint32_t code)
    : std::runtime_error(std::string(call) + " failed with code " + std::to_string(code)), code_(code) {}

void Check(uint32_t code, const char* call) {
  if (code != kZelOk) throw Error(call, code);
}

Session::Session(uint32_t sensorKind, const ModuleSettings& settings, uint64_t userContext) {
  const uint32_t code = ZelMatch_InitModule(&module_, 0, sensorKind, &settings, userContext);
  // Even a failed creation may leave a module to be freed.
  if (code != kZelOk) ZelMatch_FreeModule(module_);
  // Throwing here skips `~Session`, so the module has to be released first.
  Check(code, "ZelMatch_InitModule");
}

Run::Run(ZelModule module, int32_t kind) : module_(module) {
  // If this throws, `~Run` is skipped and no end call follows.
  Check(ZelMatch_BeginProcess(module, kind), "ZelMatch_BeginProcess");
}

}  // namespace example
