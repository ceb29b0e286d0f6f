#include "identify/worker_pool.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "engine/match_engine.h"
#include "identify/trace_points.h"
#include "module/engine_setup.h"
#include "module/failure.h"

namespace kel {
namespace {

constexpr uint16_t kThreadFunction = 127;
constexpr uint16_t kThreadWaitPoint = 2;

constexpr uint16_t kCreateFunction = 128;
constexpr uint16_t kSlotsPoint = 1;
constexpr uint16_t kLockPoint = 2;
constexpr uint16_t kStartEventPoint = 3;
constexpr uint16_t kDoneEventPoint = 4;
constexpr uint16_t kEnginePoint = 5;
constexpr uint16_t kThreadPoint = 6;

constexpr uint16_t kRunFunction = 130;
constexpr uint16_t kRunWaitPoint = 1;
constexpr uint16_t kSlotsTracePoint = 10;
constexpr PoolFailure kJobOverdue{.function = kRunFunction, .point = 3, .level = 0x10000 | kLlcLevelError};
constexpr PoolFailure kWorkerGoneBefore{.function = kRunFunction, .point = 12};
constexpr PoolFailure kWorkerGoneDuring{.function = kRunFunction, .point = 13};
constexpr PoolFailure kWorkerFailed{.function = kRunFunction, .point = 14};

enum class Wait { kSignalled, kTimedOut, kFailed };

Wait WaitFor(LLCEvent event, uint32_t milliseconds, uint32_t* systemError = nullptr) {
  uint32_t result = kLlcWaitTimedOut;
  if (LLC_CheckEvent(event, milliseconds, &result, systemError) != 0) return Wait::kFailed;
  return result == kLlcWaitSignalled ? Wait::kSignalled : Wait::kTimedOut;
}

/// Reports the memory that `allocate` could not get, and refuses as module creation does.
template <typename Allocate>
void AllocateForPool(const ModuleRecord& module, uint16_t point, size_t bytes, uint32_t worker,
                     Allocate allocate) {
  try {
    allocate();
  } catch (const std::bad_alloc&) {
    ReportPoolFailure(module.host, {.function = kCreateFunction,
                                    .point = point,
                                    .code = kLlcErrorMemory,
                                    .value = static_cast<uint32_t>(bytes),
                                    .worker = worker});
    Refuse(module, kZelErrorProcessing);
  }
}

}  // namespace

void ReportPoolFailure(const HostLink& host, const PoolFailure& failure) {
  LLCError_SetErrorInfoExt(host.companionHandle, failure.level, failure.code, kLlcCategoryModule, 0,
                           failure.function, failure.point, failure.value, failure.systemError,
                           failure.worker, 0, 0, 0, 0, 0, 0);
}

class MatchWorkerPool::Lock {
 public:
  explicit Lock(MatchWorkerPool& pool) : section_(&pool.lock_) {
    LLC_EnterCriticalSection(section_, nullptr);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  ~Lock() { LLC_LeaveCriticalSection(section_, nullptr); }

 private:
  LLCCriticalSection* section_;
};

MatchWorkerPool::Counters MatchWorkerPool::ReadCounters() {
  const Lock lock(*this);
  return counters_;
}

uint32_t MatchWorkerPool::RunningThreads() { return ReadCounters().runningThreads; }

bool MatchWorkerPool::RunsOnThisThread() const noexcept {
  const uintptr_t token = ThisThreadToken();
  return std::ranges::any_of(slots_,
                             [token](const MatchWorkerSlot& slot) { return slot.threadToken == token; });
}

// ---- Creation and release ----

void CreateMatchWorkers(ModuleRecord& module) {
  if (module.identification.workers.workerCount == 0) return;
  ModulePtr<MatchWorkerPool> pool;
  AllocateForPool(module, kSlotsPoint, sizeof(MatchWorkerPool), 0,
                  [&] { pool = MakeModulePtr<MatchWorkerPool>(module); });
  pool->Start();
  module.workerPool = std::move(pool);
}

MatchWorkerPool::MatchWorkerPool(const ModuleRecord& module)
    : module_(module), settings_(module.identification.workers) {}

void MatchWorkerPool::Start() {
  const uint32_t count = settings_.workerCount;
  AllocateForPool(module_, kSlotsPoint, count * sizeof(MatchWorkerSlot), 0,
                  [&] { slots_ = ModuleVector<MatchWorkerSlot>(count); });
  CreateSynchronisation();
  for (uint32_t i = 0; i < count; ++i) CreateWorker(i);
}

void MatchWorkerPool::RequireCreated(uint32_t code, PoolFailure failure) const {
  if (code == 0) return;
  failure.function = kCreateFunction;
  failure.code = code;
  ReportPoolFailure(module_.host, failure);
  Refuse(module_, kZelErrorProcessing);
}

void MatchWorkerPool::CreateSynchronisation() {
  uint32_t systemError = 0;
  uint32_t code = LLC_InitializeCriticalSection(&lock_, &systemError);
  RequireCreated(code, {.point = kLockPoint, .systemError = systemError});
  lockMade_ = true;

  for (const auto& [event, point] :
       {std::pair(&startEvent_, kStartEventPoint), {&doneEvent_, kDoneEventPoint}}) {
    code = LLC_CreateEvent(nullptr, /*manualReset=*/1, /*initiallySet=*/0, nullptr, event, &systemError);
    RequireCreated(code, {.point = point, .systemError = systemError});
  }
}

void MatchWorkerPool::CreateWorker(uint32_t index) {
  MatchWorkerSlot& slot = slots_[index];
  slot.workerNumber = index + 1;
  slot.pool = this;
  AllocateForPool(module_, kEnginePoint, sizeof(MatchEngine), index,
                  [&] { slot.engine = std::make_unique<MatchEngine>(module_.host.companionHandle); });
  SetUpEngine(module_, *slot.engine);
  SelectTwoStageProbes(module_, *slot.engine);

  uint32_t systemError = 0;
  const uint32_t code = LLC_Thread_Create(MatchWorkerThread, &slot, 0, 0, &slot.thread, &systemError);
  RequireCreated(code, {.point = kThreadPoint, .systemError = systemError, .worker = index});
  const Lock lock(*this);
  ++counters_.createdThreads;
}

MatchWorkerPool::~MatchWorkerPool() {
  if (doneEvent_ != nullptr) StopMatchWorkers();
  for (LLCEvent event : {startEvent_, doneEvent_}) {
    if (event != nullptr) LLC_CloseHandle(event, nullptr);
  }
  if (lockMade_) LLC_DeleteCriticalSection(&lock_, nullptr);
}

void MatchWorkerPool::StopMatchWorkers() noexcept {
  bool anyLeft = false;
  {
    const Lock lock(*this);
    anyLeft = counters_.exitedThreads < counters_.createdThreads;
    exiting_ = true;
    LLC_ResetEvent(doneEvent_, nullptr);
    LLC_SetEvent(startEvent_, nullptr);
  }
  const bool force = anyLeft && WaitFor(doneEvent_, settings_.joinWait) != Wait::kSignalled;

  constexpr uint32_t kForcedExitCode = 0xFFFFFFFF;
  for (MatchWorkerSlot& slot : slots_) {
    if (slot.thread == nullptr) continue;
    if (force || LLC_Thread_Wait(slot.thread, settings_.threadWait, nullptr) != 0 ||
        slot.state != WorkerState::kExited) {
      LLC_Thread_TermForce(slot.thread, kForcedExitCode, nullptr);
    }
    LLC_Thread_Term(std::exchange(slot.thread, nullptr), nullptr);
  }
}

// ---- The caller's side of a job ----

/// Offers a job to the workers for as long as it lives. The job and all that it reads belong to the caller's
/// stack, so the destructor waits, without a limit, for the workers that have taken it.
class MatchWorkerPool::PostedJob {
 public:
  PostedJob(MatchWorkerPool& pool, WorkerJob& job) : pool_(pool) {
    const Lock lock(pool);
    LLC_ResetEvent(pool.doneEvent_, nullptr);
    Counters& counters = pool.counters_;
    counters.taken = counters.finished = counters.failed = 0;
    ++counters.jobNumber;
    pool.stopFlag_ = false;
    pool.job_ = &job;
    LLC_SetEvent(pool.startEvent_, nullptr);
  }
  PostedJob(const PostedJob&) = delete;
  PostedJob& operator=(const PostedJob&) = delete;

  ~PostedJob() {
    {
      const Lock lock(pool_);
      pool_.stopFlag_ = true;
      pool_.job_ = nullptr;
      LLC_ResetEvent(pool_.startEvent_, nullptr);
    }
    while (AnyWorkerInside()) LLC_MilliSleep(1);
  }

 private:
  bool AnyWorkerInside() const {
    const Counters counters = pool_.ReadCounters();
    return counters.finished < counters.taken;
  }

  MatchWorkerPool& pool_;
};

JobEnd MatchWorkerPool::RunMatchWorkers(WorkerJob& job, const TimeLimit& timeLimit) {
  JobEnd end;
  if (ReadCounters().exitedThreads > 0) {
    ReportPoolFailure(module_.host, kWorkerGoneBefore);
    end.code = kZelErrorInternal;
  } else {
    // The host may have changed either since the workers were made.
    for (const MatchWorkerSlot& slot : slots_) {
      slot.engine->SetCompanionHandle(module_.host.companionHandle);
      slot.engine->SetMatchMode(module_.engine->GetMatchingMode());
    }
    const PostedJob posted(*this, job);
    end = AwaitJob(timeLimit);
  }

  for (const MatchWorkerSlot& slot : slots_) {
    TracePointData(module_.host, kRunFunction, kSlotsTracePoint,
                   std::array<uint32_t, 4>{slot.workerNumber, static_cast<uint32_t>(slot.state.load()),
                                           slot.candidatesDone, 0});
  }
  if (ReadCounters().failed > 0) {
    ReportPoolFailure(module_.host, kWorkerFailed);
    end.code = kZelErrorInternal;
  }
  return end;
}

JobEnd MatchWorkerPool::AwaitJob(const TimeLimit& timeLimit) {
  const Stopwatch jobWatch;
  JobEnd end;
  do {
    uint32_t systemError = 0;
    const Wait wait = WaitFor(doneEvent_, settings_.waitSlice, &systemError);
    if (wait == Wait::kFailed) {
      ReportPoolFailure(module_.host,
                        {.function = kRunFunction, .point = kRunWaitPoint, .systemError = systemError});
      return {.code = kZelErrorInternal};
    }
    // The event is also set when the last worker exits, which finishes no job.
    if (wait == Wait::kSignalled && ReadCounters().exitedThreads == 0) return end;
  } while (!ShouldStop(timeLimit, jobWatch, end));

  stopFlag_ = true;
  AwaitGrace();
  return end;
}

bool MatchWorkerPool::ShouldStop(const TimeLimit& timeLimit, const Stopwatch& jobWatch, JobEnd& end) {
  end.abortAnswer = module_.host.PollAbort();
  const Counters counters = ReadCounters();
  if (counters.exitedThreads > 0) {
    ReportPoolFailure(module_.host, kWorkerGoneDuring);
    end.code = kZelErrorInternal;
  } else if (timeLimit.Exceeded()) {
    end.code = kZelErrorTimeLimit;
  } else if (jobWatch.Milliseconds() > settings_.jobTimeout) {
    ReportPoolFailure(module_.host, kJobOverdue);
    end.code = kZelErrorInternal;
  }
  return end.code != kZelOk || end.abortAnswer != kZelAbortContinue || counters.failed > 0;
}

/// Workers that outstay the grace are reported, and waited for all the same.
void MatchWorkerPool::AwaitGrace() {
  if (WaitFor(doneEvent_, settings_.stopGrace) != Wait::kSignalled) {
    ReportPoolFailure(module_.host, kJobOverdue);
  }
}

// ---- The workers' side ----

uint32_t MatchWorkerPool::MatchWorkerThread(void* slot) noexcept {
  MatchWorkerSlot& worker = *static_cast<MatchWorkerSlot*>(slot);
  MatchWorkerPool& pool = *worker.pool;
  worker.threadToken = ThisThreadToken();
  {
    const Lock lock(pool);
    ++pool.counters_.runningThreads;
  }
  const uint32_t code = pool.ServeJobs(worker);

  worker.state = WorkerState::kExited;
  // Another thread may be given the same token once this one has gone.
  worker.threadToken = 0;
  const Lock lock(pool);
  --pool.counters_.runningThreads;
  if (++pool.counters_.exitedThreads >= pool.counters_.createdThreads) LLC_SetEvent(pool.doneEvent_, nullptr);
  return code;
}

uint32_t MatchWorkerPool::ServeJobs(MatchWorkerSlot& slot) noexcept {
  uint32_t lastJobNumber = 0;
  while (true) {
    slot.state = WorkerState::kWaiting;
    uint32_t systemError = 0;
    if (WaitFor(startEvent_, LLC_INFINITE, &systemError) == Wait::kFailed) {
      ReportPoolFailure(module_.host,
                        {.function = kThreadFunction, .point = kThreadWaitPoint, .systemError = systemError});
      return kZelErrorInternal;
    }

    WorkerJob* job = nullptr;
    {
      const Lock lock(*this);
      if (exiting_) return kZelOk;
      if (job_ == nullptr) continue;
      if (std::exchange(lastJobNumber, counters_.jobNumber) != counters_.jobNumber) {
        job = job_;
        if (++counters_.taken >= counters_.createdThreads) LLC_ResetEvent(startEvent_, nullptr);
      }
    }
    if (job != nullptr) {
      Work(slot, *job);
    } else {
      LLC_MilliSleep(settings_.waitSlice);  // The event stays set for a worker that has yet to take the job.
    }
  }
}

void MatchWorkerPool::Work(MatchWorkerSlot& slot, WorkerJob& job) noexcept {
  slot.state = WorkerState::kWorking;
  slot.candidatesDone = 0;
  const uint32_t code = CatchFailure(module_, [&] { job.MatchCandidateSlice(slot, stopFlag_); });
  slot.state = WorkerState::kJobDone;

  const Lock lock(*this);
  if (code != kZelOk) ++counters_.failed;
  if (++counters_.finished >= counters_.createdThreads) LLC_SetEvent(doneEvent_, nullptr);
}

}  // namespace kel
