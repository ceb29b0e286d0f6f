// How everything above the engine fails: it calls `Refuse`, which traces the code and throws it, and the
// `RunExport` around the exported function returns that code to the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <source_location>
#include <type_traits>
#include <utility>

#include "module/call_gate.h"
#include "module/host_link.h"
#include "module/module_record.h"
#include "module/work_cache.h"
#include "zel_match.h"

namespace kel {

/// A return code on its way to `RunExport`.
struct ExportFailure {
  uint32_t code;
};

/// Traces " L:%05d F:%05d %d\n" and throws `ExportFailure`.
[[noreturn]] void Refuse(const ModuleRecord& module, uint32_t code,
                         TraceLine line = std::source_location::current());

/// Refuses with `code` unless the condition holds. Anything that converts to `bool` will do: a pointer, an
/// optional, an engine status.
template <typename Condition>
void Require(const ModuleRecord& module, const Condition& condition, uint32_t code,
             TraceLine line = std::source_location::current()) {
  if (!condition) Refuse(module, code, line);
}

/// What a pointer of the host points to; null is `kZelErrorArgument`.
template <typename T>
T& RequireArgument(const ModuleRecord& module, T* pointer, TraceLine line = std::source_location::current()) {
  if (pointer == nullptr) Refuse(module, kZelErrorArgument, line);
  return *pointer;
}

/// The value of an engine's answer; none is `kZelErrorProcessing`.
template <typename Answer>
auto RequireValue(const ModuleRecord& module, Answer answer,
                  TraceLine line = std::source_location::current()) {
  if (!answer) Refuse(module, kZelErrorProcessing, line);
  return std::move(*answer);
}

/// Refuses with `code` unless it is 0, as for a code of the companion library.
void RequireOk(const ModuleRecord& module, uint32_t code, TraceLine line = std::source_location::current());

/// The module's engine; refuses with `kZelErrorNoModule` when its creation failed.
MatchEngine& RequireEngine(ModuleRecord& module, TraceLine line = std::source_location::current());

/// Names a memory request in an error detail: the number of its function, and which of its requests it is.
struct MemorySite {
  uint16_t function;
  uint16_t point;
};

/// Stores the error detail of a refused memory request.
void ReportMemoryRefused(uint64_t companionHandle, MemorySite site, size_t bytes);

/// The same for the request that threw `exhaustion`.
void ReportMemoryRefused(uint64_t companionHandle, MemorySite site, const std::bad_alloc& exhaustion);

/// Stores the error detail of an internal failure.
void ReportInternalFailure(const ModuleRecord& module, TraceLine line = std::source_location::current());

/// Returns what `allocate` returns. When it runs out of memory, reports the site and refuses with
/// `kZelErrorMemory`. Requests that hosts know by no site need no wrapping: `RunExport` catches those.
template <typename Allocate>
decltype(auto) AllocateAt(const ModuleRecord& module, MemorySite site, Allocate&& allocate,
                          TraceLine line = std::source_location::current()) {
  try {
    return allocate();
  } catch (const std::bad_alloc& exhaustion) {
    ReportMemoryRefused(module.host.companionHandle, site, exhaustion);
    Refuse(module, kZelErrorMemory, line);
  }
}

/// Traces the exception being handled as caught at `handler`, and returns its code. Call it in a catch block.
uint32_t HandleFailure(const ModuleRecord& module, TraceLine handler) noexcept;

/// Runs `body` and returns `kZelOk`, the code that it returns, or the code of its failure. For a function
/// that must still write its outputs after a failure, and for threads.
template <typename Body>
uint32_t CatchFailure(const ModuleRecord& module, Body&& body,
                      TraceLine handler = std::source_location::current()) noexcept {
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      return kZelOk;
    } else {
      return body();
    }
  } catch (...) {
    return HandleFailure(module, handler);
  }
}

/// Returns what `step` returns. Its failure passes a handler that is a trace point of its own, and goes on as
/// a failure of the caller.
template <typename Step>
decltype(auto) RunStep(const ModuleRecord& module, TraceLine handler, TraceLine caller, Step&& step) {
  try {
    return step();
  } catch (const ExportFailure& failure) {
    module.host.TraceCaughtCode(handler, failure.code);
    Refuse(module, failure.code, caller);
  }
}

inline ModuleRecord* ModuleOf(ZelModule handle) { return reinterpret_cast<ModuleRecord*>(handle); }
inline ZelModule HandleOf(ModuleRecord* module) { return reinterpret_cast<ZelModule>(module); }

/// The frame of every exported function. `body` takes the `ModuleRecord&` and returns nothing, or a code that
/// reaches the host untraced. A null handle gives `kZelErrorNoModule`, and no exception gets out. A call
/// that meets another under way on the module is `kZelErrorArgument`, unless `nesting` allows it and it comes
/// from a callback of that call; it is not traced, since the trace could reach the same callback again.
template <typename Body>
uint32_t RunExport(ZelModule handle, Body&& body, TraceLine handler = std::source_location::current(),
                   Nesting nesting = Nesting::kRefused) noexcept {
  ModuleRecord* module = ModuleOf(handle);
  if (module == nullptr) return kZelErrorNoModule;
  const ExportCall call(*module);
  if (!call.Admits(nesting)) return kZelErrorArgument;
  return CatchFailure(
      *module, [&] { return body(*module); }, handler);
}

}  // namespace kel
