#include "module/failure.h"

#include "platform/allocators.h"

namespace kel {

void Refuse(const ModuleRecord& module, uint32_t code, TraceLine line) {
  module.host.TraceToHost(" L:%05d F:%05d %d\n", line.Number(), kTraceFileNumber, static_cast<int32_t>(code));
  throw ExportFailure{code};
}

void RequireOk(const ModuleRecord& module, uint32_t code, TraceLine line) {
  if (code != kZelOk) Refuse(module, code, line);
}

MatchEngine& RequireEngine(ModuleRecord& module, TraceLine line) {
  Require(module, module.engine, kZelErrorNoModule, line);
  return *module.engine;
}

void ReportMemoryRefused(uint64_t companionHandle, MemorySite site, size_t bytes) {
  LLCError_SetErrorInfo(companionHandle, kLlcLevelError, kLlcErrorMemory, kLlcCategoryModule, 0,
                        site.function, site.point, static_cast<uint32_t>(bytes), 0, 0, 0);
}

void ReportMemoryRefused(uint64_t companionHandle, MemorySite site, const std::bad_alloc& exhaustion) {
  const auto* sized = dynamic_cast<const OutOfMemory*>(&exhaustion);
  ReportMemoryRefused(companionHandle, site, sized != nullptr ? sized->RequestedBytes() : 0);
}

void ReportInternalFailure(const ModuleRecord& module, TraceLine line) {
  LLCError_SetErrorInfo(module.host.companionHandle, kLlcLevelInternal, kLlcErrorInternal, kLlcCategoryModule,
                        0, 0, line.Point(), 0, 0, 0, 0);
}

uint32_t HandleFailure(const ModuleRecord& module, TraceLine handler) noexcept {
  uint32_t code = kZelErrorProcessing;
  try {
    throw;
  } catch (const ExportFailure& failure) {
    code = failure.code;
  } catch (const std::bad_alloc& exhaustion) {
    ReportMemoryRefused(module.host.companionHandle, {0, handler.Point()}, exhaustion);
    code = kZelErrorMemory;
  } catch (...) {
    ReportInternalFailure(module, handler);
  }
  try {
    module.host.TraceCaughtCode(handler, code);
  } catch (...) {
    // The host's callback throws, and may well be what failed in the first place. The code says enough.
  }
  return code;
}

}  // namespace kel
