#include "module/call_gate.h"

#include "module/module_record.h"
#include "module/work_cache.h"

namespace kel {

uintptr_t ThisThreadToken() noexcept {
  // Every thread has its own, at an address that no other thread alive shares.
  static thread_local const char mark = 0;
  return reinterpret_cast<uintptr_t>(&mark);
}

bool CallGate::TryClaim() noexcept {
  uintptr_t free = 0;
  return holder_.compare_exchange_strong(free, ThisThreadToken(), std::memory_order_acquire,
                                         std::memory_order_relaxed);
}

void CallGate::Leave() noexcept { holder_.store(0, std::memory_order_release); }

bool CallGate::HeldByThisThread() const noexcept {
  return holder_.load(std::memory_order_relaxed) == ThisThreadToken();
}

namespace {

Arrival Arrive(ModuleRecord& module) noexcept {
  if (module.gate.TryClaim()) return Arrival::kAlone;
  // A worker runs the host's callbacks only during the search of the call under way.
  const bool fromCallback =
      module.gate.HeldByThisThread() || (module.workerPool && module.workerPool->RunsOnThisThread());
  return fromCallback ? Arrival::kCallback : Arrival::kBusy;
}

}  // namespace

ExportCall::ExportCall(ModuleRecord& module) noexcept : module_(module), arrival_(Arrive(module)) {}

ExportCall::~ExportCall() {
  if (arrival_ != Arrival::kAlone) return;
  ForgetHostBuiltRecords(module_);
  module_.gate.Leave();
}

}  // namespace kel
