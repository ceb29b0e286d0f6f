// The host's handle, callback, flags and parameters.
#include "engine/match_engine.h"
#include "module/failure.h"
#include "module/flags.h"
#include "module/parameters.h"
#include "zel_match.h"

using namespace kel;

namespace {

constexpr TraceLine kSetParamsHandlerLine = 10801;
constexpr TraceLine kGetParamsHandlerLine = 10980;

}  // namespace

uint32_t ZelMatch_SetTraceInfo(ZelModule handle, uint64_t companionHandle) {
  return RunExport(handle, [&](ModuleRecord& module) {
    module.host.companionHandle = companionHandle;
    if (module.engine) module.engine->SetCompanionHandle(companionHandle);
  });
}

uint32_t ZelMatch_SetCallBack(ZelModule handle, ZelCallback callback) {
  return RunExport(handle, [&](ModuleRecord& module) { module.host.callback = callback; });
}

uint32_t ZelMatch_SetFlags(ZelModule handle, int32_t flag, uint32_t value) {
  return RunExport(handle, [&](ModuleRecord& module) { SetFlag(module, flag, value); });
}

uint32_t ZelMatch_GetFlags(ZelModule handle, int32_t flag) {
  if (handle == nullptr) return ZEL_FLAG_UNKNOWN;
  const ExportCall call(*ModuleOf(handle));
  return call.Admits(Nesting::kAllowed) ? GetFlag(*ModuleOf(handle), flag) : ZEL_FLAG_UNKNOWN;
}

uint32_t ZelMatch_SetParams(ZelModule handle, int32_t parameter, void* data, uint32_t size) {
  const auto body = [&](ModuleRecord& module) {
    if (data == nullptr && parameter != kZelParamAbortCallback) return kZelErrorProcessing;
    SetParameter(module, parameter, data, size);
    return kZelOk;
  };
  return RunExport(handle, body, kSetParamsHandlerLine);
}

uint32_t ZelMatch_GetParams(ZelModule handle, int32_t parameter, void* buffer, const uint32_t* size) {
  const auto body = [&](ModuleRecord& module) {
    if (buffer == nullptr || size == nullptr || static_cast<int32_t>(*size) <= 0) return kZelErrorProcessing;
    GetParameter(module, parameter, {static_cast<uint8_t*>(buffer), *size});
    return kZelOk;
  };
  // The engine writes down its refusal of the sample flags in itself, where the callbacks of several workers
  // would write at once.
  const Nesting nesting = parameter == kZelParamSampleFlags ? Nesting::kRefused : Nesting::kAllowed;
  return RunExport(handle, body, kGetParamsHandlerLine, nesting);
}
