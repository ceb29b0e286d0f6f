// Who may run on a module now. A module takes one exported call at a time; the frame of every export, and
// nothing else, decides whether a call may run.
#pragma once

#include <atomic>
#include <cstdint>

namespace kel {

struct ModuleRecord;

/// A number that tells the calling thread from every other thread alive.
uintptr_t ThisThreadToken() noexcept;

/// The thread whose exported call is under way on a module, if any. Claiming orders the calls: each sees all
/// that the one before it did to the module, whichever thread made it.
class CallGate {
 public:
  /// Claims the module for this thread; false while a call is under way on any thread, this one included.
  bool TryClaim() noexcept;

  /// Lets the next call in. Only the thread that claimed the module calls it.
  void Leave() noexcept;

  /// Whether this thread's call is under way, so that the call asking comes from one of its callbacks.
  bool HeldByThisThread() const noexcept;

 private:
  std::atomic<uintptr_t> holder_ = 0;
};

/// Whether an exported function may run from the host's callbacks during another call on its module. Only
/// those that change nothing may: any other could free, move or overwrite what the call under way is using.
enum class Nesting { kRefused, kAllowed };

/// How a call found its module.
enum class Arrival {
  kAlone,     ///< No call was under way: this one holds the module until it returns.
  kCallback,  ///< From the host's callback during the call under way, on the caller's thread or a worker's.
  kBusy,      ///< While another thread's call is under way.
};

/// The span of an exported call. When a call that held the module returns, the module forgets the records
/// that the companion library does not know, so that such a record keeps nothing from one call to the next
/// and costs nothing after it; only then is the next call let in. A call that did not get the module touches
/// nothing of it here.
class ExportCall {
 public:
  explicit ExportCall(ModuleRecord& module) noexcept;
  ExportCall(const ExportCall&) = delete;
  ExportCall& operator=(const ExportCall&) = delete;
  ~ExportCall();

  Arrival Arrived() const { return arrival_; }

  /// Whether the call may run: always when it holds the module, and from a callback only when `nesting`
  /// allows it.
  bool Admits(Nesting nesting) const {
    return arrival_ == Arrival::kAlone || (arrival_ == Arrival::kCallback && nesting == Nesting::kAllowed);
  }

 private:
  ModuleRecord& module_;
  Arrival arrival_;
};

}  // namespace kel
