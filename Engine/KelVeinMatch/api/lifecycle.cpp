// Creating and releasing a module.
#include <new>

#include "identify/worker_pool.h"
#include "module/engine_setup.h"
#include "module/failure.h"
#include "zel_match.h"

using namespace kel;

namespace {

constexpr uint16_t kNoOutputPoint = 1;
constexpr MemorySite kRecordSite{kInitModuleFunction, 3};
constexpr TraceLine kInitHandlerLine = 9067;

}  // namespace

uint32_t ZelMatch_InitModule(ZelModule* handle, uint64_t companionHandle, uint32_t sensorKind,
                             const ModuleSettings* settings, uint64_t userContext) {
  if (handle == nullptr) {
    LLCError_SetErrorInfo(companionHandle, kLlcLevelError, kLlcErrorInternal, kLlcCategoryModule, 0,
                          kInitModuleFunction, kNoOutputPoint, 0, 0, 0, 0);
    return kZelErrorProcessing;
  }
  *handle = nullptr;
  if (settings == nullptr) return kZelErrorArgument;
  try {
    *handle = HandleOf(MakeModulePtr<ModuleRecord>(companionHandle, sensorKind, userContext).release());
  } catch (const std::bad_alloc& exhaustion) {
    ReportMemoryRefused(companionHandle, kRecordSite, exhaustion);
    return kZelErrorProcessing;
  }
  const auto setUp = [&](ModuleRecord& module) {
    SetUpModule(module, *settings);
    CreateMatchWorkers(module);
  };
  return RunExport(*handle, setUp, kInitHandlerLine);
}

uint32_t ZelMatch_FreeModule(ZelModule handle) {
  if (handle == nullptr) return kZelOk;
  // The call under way, a callback's or another thread's, would go on in a module that is gone. Once claimed,
  // the module is never let go: any call after this one is on a module that no longer exists.
  if (!ModuleOf(handle)->gate.TryClaim()) return kZelErrorArgument;
  const ModulePtr<ModuleRecord> released(ModuleOf(handle));
  return kZelOk;
}
