// Threads, events, locks and time, on the standard library.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "zel_companion.h"

struct LLCEventRecord {
  LLCEventRecord(bool manualReset, bool set) : manualReset_(manualReset), set_(set) {}

  void Store(bool set) {
    // Notifying under the lock lets a woken thread close the event at once.
    const std::lock_guard guard(mutex_);
    set_ = set;
    if (set) changed_.notify_all();
  }

  // False when the time runs out.
  bool Wait(uint32_t milliseconds) {
    std::unique_lock guard(mutex_);
    const auto isSet = [this] { return set_; };
    if (milliseconds == LLC_INFINITE) {
      changed_.wait(guard, isSet);
    } else if (!changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), isSet)) {
      return false;
    }
    set_ = manualReset_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool manualReset_;
  bool set_;
};

struct LLCThreadRecord {
  LLCEventRecord ended{true, false};
  std::thread thread;
};

namespace {

static_assert(sizeof(std::recursive_mutex) <= sizeof(LLCCriticalSection));
static_assert(alignof(std::recursive_mutex) <= alignof(LLCCriticalSection));

std::recursive_mutex* MutexOf(LLCCriticalSection* lock) {
  return std::launder(reinterpret_cast<std::recursive_mutex*>(lock));
}

// Runs `action` if the arguments are valid, and turns what it throws into a code and a system error number.
template <typename Action>
uint32_t Attempt(bool validArguments, uint32_t* systemError, Action action) {
  if (systemError != nullptr) *systemError = 0;
  if (!validArguments) return kZelCompanionBadArgument;
  try {
    action();
    return 0;
  } catch (const std::bad_alloc&) {
    return kZelCompanionNoMemory;
  } catch (const std::system_error& error) {
    if (systemError != nullptr) *systemError = error.code().value();
    return kZelCompanionSystemError;
  }
}

}  // namespace

uint32_t LLC_Thread_Create(LLCThreadProcedure procedure, void* argument, uint32_t /*stackSize*/,
                           uint32_t /*flags*/, LLCThread* thread, uint32_t* systemError) {
  return Attempt(procedure != nullptr && thread != nullptr, systemError, [&] {
    auto record = std::make_unique<LLCThreadRecord>();
    record->thread = std::thread([procedure, argument, ended = &record->ended] {
      procedure(argument);
      ended->Store(true);
    });
    *thread = record.release();
  });
}

uint32_t LLC_Thread_Wait(LLCThread thread, uint32_t milliseconds, uint32_t* systemError) {
  bool ended = false;
  const uint32_t code =
      Attempt(thread != nullptr, systemError, [&] { ended = thread->ended.Wait(milliseconds); });
  return code == 0 && !ended ? uint32_t{kZelCompanionTimedOut} : code;
}

// A thread cannot be killed without corrupting the heap that it shares with the host, so this waits for its
// end.
uint32_t LLC_Thread_TermForce(LLCThread thread, uint32_t /*exitCode*/, uint32_t* systemError) {
  return LLC_Thread_Wait(thread, LLC_INFINITE, systemError);
}

uint32_t LLC_Thread_Term(LLCThread thread, uint32_t* systemError) {
  return Attempt(thread != nullptr, systemError, [&] {
    thread->thread.join();
    delete thread;
  });
}

uint32_t LLC_CreateEvent(const void* /*attributes*/, int32_t manualReset, int32_t initiallySet,
                         const char* /*name*/, LLCEvent* event, uint32_t* systemError) {
  return Attempt(event != nullptr, systemError,
                 [&] { *event = new LLCEventRecord(manualReset != 0, initiallySet != 0); });
}

uint32_t LLC_SetEvent(LLCEvent event, uint32_t* systemError) {
  return Attempt(event != nullptr, systemError, [&] { event->Store(true); });
}

uint32_t LLC_ResetEvent(LLCEvent event, uint32_t* systemError) {
  return Attempt(event != nullptr, systemError, [&] { event->Store(false); });
}

uint32_t LLC_CheckEvent(LLCEvent event, uint32_t milliseconds, uint32_t* waitResult, uint32_t* systemError) {
  return Attempt(event != nullptr && waitResult != nullptr, systemError,
                 [&] { *waitResult = event->Wait(milliseconds) ? kLlcWaitSignalled : kLlcWaitTimedOut; });
}

uint32_t LLC_CloseHandle(LLCEvent event, uint32_t* systemError) {
  return Attempt(event != nullptr, systemError, [&] { delete event; });
}

uint32_t LLC_InitializeCriticalSection(LLCCriticalSection* lock, uint32_t* systemError) {
  return Attempt(lock != nullptr, systemError, [&] { new (lock) std::recursive_mutex; });
}

uint32_t LLC_EnterCriticalSection(LLCCriticalSection* lock, uint32_t* systemError) {
  return Attempt(lock != nullptr, systemError, [&] { MutexOf(lock)->lock(); });
}

uint32_t LLC_LeaveCriticalSection(LLCCriticalSection* lock, uint32_t* systemError) {
  return Attempt(lock != nullptr, systemError, [&] { MutexOf(lock)->unlock(); });
}

uint32_t LLC_DeleteCriticalSection(LLCCriticalSection* lock, uint32_t* systemError) {
  return Attempt(lock != nullptr, systemError, [&] { std::destroy_at(MutexOf(lock)); });
}

void LLC_MilliSleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint32_t LLC_GetMilliSecond(uint64_t* now, uint32_t* systemError) {
  return Attempt(now != nullptr, systemError, [&] {
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    *now = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
  });
}

uint32_t LLC_DiffSecond(uint64_t start, uint64_t now) {
  return now > start ? static_cast<uint32_t>(std::min<uint64_t>(now - start, UINT32_MAX)) : 0;
}
