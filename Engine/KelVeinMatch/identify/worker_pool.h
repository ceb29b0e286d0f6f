// The threads that share the matching of an index-mode search. Each has an engine of its own.
//
// The workers sleep on a start event. The caller posts a job and sets it; the last worker to take the job
// resets it, and the last to finish sets the done event, on which the caller waits in slices.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "identify/stopwatch.h"
#include "module/module_record.h"

namespace kel {

class MatchWorkerPool;

enum class WorkerState : uint32_t {
  kWaiting = 0x10000000,
  kWorking = 0x20000000,
  kJobDone = 0xE0000000,
  kExited = 0xF0000000,
};

/// One worker.
struct MatchWorkerSlot {
  uint32_t workerNumber = 0;  ///< From 1.
  std::atomic<WorkerState> state{};
  std::atomic<uint32_t> candidatesDone = 0;  ///< In the current job.
  std::atomic<uintptr_t> threadToken = 0;    ///< `ThisThreadToken` of its thread while that runs; else 0.
  LLCThread thread = nullptr;
  MatchWorkerPool* pool = nullptr;
  std::unique_ptr<MatchEngine> engine;
};

/// Work that all workers do at once.
class WorkerJob {
 public:
  /// Runs on each worker's thread, and returns soon after `stop` is set. Fails by throwing.
  virtual void MatchCandidateSlice(MatchWorkerSlot& slot, const std::atomic<bool>& stop) = 0;

 protected:
  ~WorkerJob() = default;
};

/// How a job ended.
struct JobEnd {
  uint32_t code = kZelOk;                    ///< Or `kZelErrorTimeLimit`, or `kZelErrorInternal`.
  uint32_t abortAnswer = kZelAbortContinue;  ///< With which the host stopped it; this outranks the code.
};

/// An error detail of the pool.
struct PoolFailure {
  uint16_t function = 0;
  uint16_t point = 0;
  uint32_t code = kLlcErrorInternal;
  uint32_t level = kLlcLevelError;
  uint32_t value = 0;
  uint32_t systemError = 0;
  uint32_t worker = 0;  ///< From 0.
};

void ReportPoolFailure(const HostLink& host, const PoolFailure& failure);

class MatchWorkerPool final : public WorkerPool {
 public:
  /// A pool without workers yet. The module must outlive it.
  explicit MatchWorkerPool(const ModuleRecord& module);
  ~MatchWorkerPool() override;

  /// Starts the workers that the settings ask for. Refuses with `kZelErrorProcessing`.
  void Start();

  /// Has every worker do the job, until they finish, one fails, the host's callback aborts, or the time limit
  /// or the settings' time-out passes. Returns or throws only when no worker is in the job any more.
  JobEnd RunMatchWorkers(WorkerJob& job, const TimeLimit& timeLimit);

  uint32_t RunningThreads();

  bool RunsOnThisThread() const noexcept override;

 private:
  class Lock;
  class PostedJob;

  /// What the threads tell each other, under the lock.
  struct Counters {
    uint32_t createdThreads = 0;
    uint32_t runningThreads = 0;
    uint32_t exitedThreads = 0;
    uint32_t jobNumber = 0;
    uint32_t taken = 0;  ///< Workers that have taken, finished and failed the current job.
    uint32_t finished = 0;
    uint32_t failed = 0;
  };

  Counters ReadCounters();

  void CreateSynchronisation();
  void CreateWorker(uint32_t index);
  void RequireCreated(uint32_t code, PoolFailure failure) const;
  void StopMatchWorkers() noexcept;

  JobEnd AwaitJob(const TimeLimit& timeLimit);
  bool ShouldStop(const TimeLimit& timeLimit, const Stopwatch& jobWatch, JobEnd& end);
  void AwaitGrace();

  static uint32_t MatchWorkerThread(void* slot) noexcept;
  uint32_t ServeJobs(MatchWorkerSlot& slot) noexcept;
  void Work(MatchWorkerSlot& slot, WorkerJob& job) noexcept;

  const ModuleRecord& module_;
  const WorkerSettings settings_;
  ModuleVector<MatchWorkerSlot> slots_;
  LLCCriticalSection lock_{};
  bool lockMade_ = false;
  LLCEvent startEvent_ = nullptr;
  LLCEvent doneEvent_ = nullptr;
  std::atomic<bool> stopFlag_ = false;

  // Under the lock.
  Counters counters_;
  WorkerJob* job_ = nullptr;  // Null when there is none to take.
  bool exiting_ = false;
};

/// Gives the module its pool, if the settings ask for workers. Refuses with `kZelErrorProcessing`.
void CreateMatchWorkers(ModuleRecord& module);

/// Null for a module without workers.
inline MatchWorkerPool* WorkerPoolOf(ModuleRecord& module) {
  return static_cast<MatchWorkerPool*>(module.workerPool.get());
}

}  // namespace kel
