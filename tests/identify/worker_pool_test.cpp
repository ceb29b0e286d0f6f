/*
 * Runs jobs on a pool of four workers and checks that the call returns only after the workers have
 * left the job, whether it ends normally, by a time limit, an abort, an exception or a failing
 * worker. The atomic counter tells how many are still inside and must read 0 after each return.
 * Several tests then run a plain job on the same pool to show that the earlier stop has not stuck.
 */
#include "identify/worker_pool.h"

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "module/module_fixture.h"

namespace kel {
namespace {

constexpr uint32_t kWorkers = 4;

class Job final : public WorkerJob {
 public:
  using Body = std::function<void(uint32_t workerNumber, const std::atomic<bool>& stop)>;
  explicit Job(Body body) : body_(std::move(body)) {}

  void MatchCandidateSlice(MatchWorkerSlot& slot, const std::atomic<bool>& stop) override {
    body_(slot.workerNumber, stop);
  }

 private:
  Body body_;
};

class Pool : public test::ModuleFixture {
 protected:
  Pool() {
    // With no grace, the 30 millisecond sleep of a straggler is sure to outlast it. The long job
    // timeout stays out of the way unless a test lowers it.
    module.identification.workers = {.workerCount = kWorkers,
                                     .jobTimeout = 60000,
                                     .waitSlice = 1,
                                     .joinWait = 5000,
                                     .threadWait = 5000,
                                     .stopGrace = 0};
  }

  JobEnd RunJob(Job::Body body, int32_t seconds = 0) {
    // The pool is made on first use, so a test can still change the settings before its first job;
    // later jobs reuse it.
    if (!module.workerPool) CreateMatchWorkers(module);
    // The job lives on this stack frame. A worker still inside after the return would use a
    // destroyed object.
    Job job(std::move(body));
    return WorkerPoolOf(module)->RunMatchWorkers(job, TimeLimit(seconds));
  }

  // Works until it is stopped, and then takes far longer than the grace to leave.
  Job::Body Straggler() {
    return [this](uint32_t /*worker*/, const std::atomic<bool>& stop) {
      ++inside;
      while (!stop) LLC_MilliSleep(1);
      LLC_MilliSleep(30);
      --inside;
    };
  }

  // Unsynchronised on purpose: the pool must order all that a job does before its return.
  void ExpectEachWorkerDoesAJobOnce() {
    std::vector<int> visits(kWorkers);
    // Worker numbers start at 1. Each worker touches only its own element, and a second visit
    // would show as 2.
    EXPECT_EQ(RunJob([&](uint32_t worker, const auto& /*stop*/) { ++visits[worker - 1]; }).code, kZelOk);
    EXPECT_EQ(visits, std::vector<int>(kWorkers, 1));
  }

  std::atomic<int> inside = 0;
};

TEST_F(Pool, EveryWorkerDoesEveryJobOnce) {
  for (int job = 0; job < 50; ++job) ExpectEachWorkerDoesAJobOnce();
}

TEST_F(Pool, ATimeOutWaitsForStragglers) {
  module.identification.workers.jobTimeout = 20;
  EXPECT_EQ(RunJob(Straggler()).code, kZelErrorInternal);
  EXPECT_EQ(inside, 0);
  LLCErrorInfo info{};
  LLCError_TakeErrorInfo(kCompanionHandle, &info);
  EXPECT_EQ(info.level, 0x10003U);
  EXPECT_EQ(info.function, 130);
  EXPECT_EQ(info.point, 3);
}

TEST_F(Pool, TheHostsTimeLimitStopsAJob) {
  EXPECT_EQ(RunJob(Straggler(), 1).code, kZelErrorTimeLimit);
  EXPECT_EQ(inside, 0);
  ExpectEachWorkerDoesAJobOnce();
}

TEST_F(Pool, AnAbortWaitsForStragglers) {
  module.host.abortCallback = [](uint64_t, uint32_t) { return uint32_t{42}; };
  EXPECT_EQ(RunJob(Straggler()).abortAnswer, 42U);
  EXPECT_EQ(inside, 0);
  // Left in place, the callback would abort the next job too.
  module.host.abortCallback = nullptr;
  ExpectEachWorkerDoesAJobOnce();
}

TEST_F(Pool, ACallbackThatThrowsWaitsForStragglers) {
  module.host.abortCallback = [](uint64_t, uint32_t) -> uint32_t { throw std::runtime_error("host"); };
  // The exception unwinds through RunJob and destroys the job, so the workers must be out before
  // it leaves the pool.
  EXPECT_THROW(RunJob(Straggler()), std::runtime_error);
  EXPECT_EQ(inside, 0);
}

TEST_F(Pool, OneFailureStopsTheOthersAndSparesTheNextJob) {
  const auto oneFails = [&](uint32_t worker, const std::atomic<bool>& stop) {
    // Worker 2 fails before it is counted. The others wait for the stop flag, so the job can end
    // early only if the failure sets it. The caller sees an internal error, not the code raised
    // here.
    if (worker == 2) Refuse(module, kZelErrorProcessing);
    Straggler()(worker, stop);
  };
  EXPECT_EQ(RunJob(oneFails).code, kZelErrorInternal);
  EXPECT_EQ(inside, 0);
  ExpectEachWorkerDoesAJobOnce();
}

TEST_F(Pool, RefusedMemoryLeavesNoPool) {
  // Each round must leave no pool behind, or the next would not start from nothing.
  for (const int request : {1, 2}) {
    const test::RefusedAllocation refusal(request);
    EXPECT_EQ(CodeOf([&] { CreateMatchWorkers(module); }), kZelErrorProcessing);
    EXPECT_FALSE(module.workerPool);
  }
}

}  // namespace
}  // namespace kel
