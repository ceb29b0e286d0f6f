// What `WorkerSettings::waitSlice` costs a host, through the exports: searches in index mode, and the release
// of the module after one.
//
// A worker that wakes again for a job that it has already done pauses for a slice, while the others have yet
// to take the job. A search waits for every worker, so one that comes within a slice of the last may wait for
// the rest of such a pause, and so may `ZelMatch_FreeModule`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <vector>

#include "beam_sensor.h"
#include "gallery.h"
#include "host/index_mode.h"
#include "host/matching.h"

namespace kel::bench {
namespace {

using example::Record;

struct PalmRecords {
  RecordData enrolled;
  RecordData probe;
};

const PalmRecords& OnePalm() {
  static const PalmRecords records = [] {
    const Station station;
    const palm::Palm hand(0);
    return PalmRecords{station.Enrol(hand, 0), station.MakeProbe(hand, 0)};
  }();
  return records;
}

/// A module that searches for one palm among copies of its own record.
class Searcher {
 public:
  Searcher(int64_t workers, int64_t waitSlice, int64_t candidates = 1)
      : module_(SettingsWith(workers, waitSlice)) {
    example::EnableIndexMode(module_);
    for (int64_t i = 0; i < candidates; ++i) {
      candidates_.push_back(Record::FromData(module_, OnePalm().enrolled));
    }
  }

  operator ZelModule() const { return module_; }

  /// Whether every candidate was found.
  bool Find() const {
    const example::Run run(module_, kZelProcessIdentify);
    const Record probe = Record::FromData(module_, OnePalm().probe);
    return example::Identify(module_, probe, candidates_, {.useIndex = true, .capacity = 0}).hits.size() ==
           candidates_.size();
  }

 private:
  static ModuleSettings SettingsWith(int64_t workers, int64_t waitSlice) {
    ModuleSettings settings = example::MakeExampleSettings();
    settings.workers.workerCount = static_cast<uint32_t>(workers);
    settings.workers.waitSlice = static_cast<uint32_t>(waitSlice);
    return settings;
  }

  BeamSession module_;
  std::vector<Record> candidates_;  // Released before the module.
};

// Searches one after another, as a host does that identifies a queue of probes. The CPU time is that of all
// threads.
void WaitSliceSearch(benchmark::State& state) {
  const Searcher searcher(state.range(0), state.range(1));
  for (auto _ : state) {
    if (!searcher.Find()) return state.SkipWithError("the palm was not found");
  }
}
BENCHMARK(WaitSliceSearch)
    ->ArgNames({"workers", "slice_ms"})
    ->ArgsProduct({{1, 4, 16}, {0, 1, 2, 5, 10}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A search of 40 candidates on one worker, during which the caller polls the abort callback once a slice, or
// without pause at 0.
void WaitSliceLongSearch(benchmark::State& state) {
  const Searcher searcher(1, state.range(0), 40);
  static int64_t polls = 0;
  const ZelAbortCallback count = [](uint64_t, uint32_t) { return ++polls, uint32_t{kZelAbortContinue}; };
  ZelMatch_SetParams(searcher, kZelParamAbortCallback, reinterpret_cast<void*>(count), sizeof count);
  polls = 0;
  for (auto _ : state) {
    if (!searcher.Find()) return state.SkipWithError("the palm was not found");
  }
  state.counters["polls"] =
      benchmark::Counter(static_cast<double>(polls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(WaitSliceLongSearch)
    ->ArgName("slice_ms")
    ->Arg(0)
    ->Arg(1)
    ->Arg(10)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Searches 100 ms apart, as at a door, where a pause is over before the next search.
void WaitSliceSpacedSearch(benchmark::State& state) {
  const Searcher searcher(state.range(0), state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    LLC_MilliSleep(100);
    state.ResumeTiming();
    if (!searcher.Find()) return state.SkipWithError("the palm was not found");
  }
}
BENCHMARK(WaitSliceSpacedSearch)
    ->ArgNames({"workers", "slice_ms"})
    ->ArgsProduct({{16}, {1, 10}})
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// `ZelMatch_FreeModule` at once after a search.
void WaitSliceRelease(benchmark::State& state) {
  for (auto _ : state) {
    std::optional<Searcher> searcher(std::in_place, state.range(0), state.range(1));
    if (!searcher->Find()) return state.SkipWithError("the palm was not found");
    const auto start = std::chrono::steady_clock::now();
    searcher.reset();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(WaitSliceRelease)
    ->ArgNames({"workers", "slice_ms"})
    ->ArgsProduct({{16}, {1, 2, 10, 5000}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kel::bench
