// Identification in index mode, through the exports. The first of these to run makes the gallery.
//
// The budgets for 10,000 candidates: 0.6 s in line and 0.12 s with eight workers; four workers match 3.4
// times as fast as one; 4 MB for a worker and 100 bytes for a candidate; 99% of the right palms survive
// pre-selection.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "beam_sensor.h"
#include "gallery.h"
#include "host/index_mode.h"
#include "host/matching.h"
#include "support/memory_watch.h"

namespace kel::bench {
namespace {

using example::Identification;
using example::Record;

constexpr size_t kSmallGallery = kGallerySize / 10;
constexpr size_t kProbeCount = kGallerySize / kProbeSpacing;
// A fixed number, so that every run times the same probes.
constexpr int kTimedProbes = 20;

ModuleSettings SettingsWith(int64_t workers) {
  ModuleSettings settings = example::MakeExampleSettings();
  settings.workers.workerCount = static_cast<uint32_t>(workers);
  return settings;
}

/// A module that searches the first palms of the gallery.
class Searcher {
 public:
  Searcher(size_t candidates, int64_t workers) : module_(SettingsWith(workers)) {
    example::EnableIndexMode(module_);
    for (size_t i = 0; i < candidates; ++i) {
      candidates_.push_back(Record::FromData(module_, TheGallery().candidates[i]));
    }
  }

  operator ZelModule() const { return module_; }

  Identification Find(size_t probe) const {
    const example::Run run(module_, kZelProcessIdentify);
    return example::Identify(module_, Record::FromData(module_, TheGallery().probes.at(probe)), candidates_,
                             {.useIndex = true, .capacity = 0});
  }

 private:
  BeamSession module_;
  std::vector<Record> candidates_;
};

/// Counts the right and the wrong hits of a run.
void CountHits(benchmark::State& state, const Identification& result, size_t probe) {
  const auto right = std::ranges::count(result.hits, probe * kProbeSpacing, &example::Hit::position);
  state.counters["found"] += static_cast<double>(right);
  state.counters["wrong_hits"] += static_cast<double>(std::ssize(result.hits) - right);
}

// The CPU time is that of all threads.
void Search(benchmark::State& state) {
  const Searcher searcher(state.range(0), state.range(1));
  size_t probe = 0;
  for (auto _ : state) {
    CountHits(state, searcher.Find(probe), probe);
    ++probe;
  }
}
BENCHMARK(Search)
    ->ArgNames({"candidates", "workers"})
    ->ArgsProduct({{kSmallGallery, 3 * kSmallGallery}, {0}})
    ->ArgsProduct({{kGallerySize}, {0, 1, 4, 8}})
    ->Iterations(kTimedProbes)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The part of a search that workers do not share: with an abort request it ends before its first match.
void SearchWithoutMatching(benchmark::State& state) {
  const Searcher searcher(state.range(0), 0);
  ZelMatch_ProcessSub(searcher, kZelCommandRequestAbort, nullptr, nullptr, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(searcher.Find(0));
}
BENCHMARK(SearchWithoutMatching)
    ->ArgName("candidates")
    ->Arg(kSmallGallery)
    ->Arg(kGallerySize)
    ->Unit(benchmark::kMillisecond);

// Each search ends at its first hit, so the number of candidates it has matched is the rank of the right one.
// The index compares directions in bins of 10 degrees, so it loses palms that are turned by more than a bin
// from the way they were enrolled. The example settings keep 6%.
void SearchSurvival(benchmark::State& state) {
  const Searcher searcher(kGallerySize, 0);
  ZelMatch_SetFlags(searcher, kZelFlagStopAtFirstHit, 1);
  ZelMatch_SetFlags(searcher, kZelFlagKeepPercent, static_cast<uint32_t>(state.range(0)));
  size_t probe = 0;
  double worstRank = 0;
  for (auto _ : state) {
    const Identification result = searcher.Find(probe);
    CountHits(state, result, probe);
    state.counters["survived"] += result.outcomes[probe * kProbeSpacing].valid;
    if (!result.hits.empty()) {
      const auto rank = std::ranges::count(result.outcomes, 1U, &MatchOutcome::valid);
      worstRank = std::max(worstRank, static_cast<double>(rank));
    }
    ++probe;
  }
  state.counters["worst_rank"] = worstRank;
}
BENCHMARK(SearchSurvival)
    ->ArgName("keep_percent")
    ->Arg(6)
    ->Arg(10)
    ->Iterations(kProbeCount)
    ->Unit(benchmark::kMillisecond);

// The most that a module with its workers holds during a search, without the host's records.
double PeakBytes(size_t candidates, int64_t workers) {
  const test::MemoryWatch creation;
  { const BeamSession module(SettingsWith(workers)); }
  const int64_t moduleBytes = creation.PeakBytes();

  const Searcher searcher(candidates, workers);
  const test::MemoryWatch search;
  searcher.Find(0);
  return static_cast<double>(moduleBytes + search.PeakBytes());
}

void SearchMemory(benchmark::State& state) {
  constexpr int kWorkers = 8;
  for (auto _ : state) {
    const double inLine = PeakBytes(kGallerySize, 0);
    state.counters["in_line_MB"] = inLine / 1e6;
    state.counters["worker_MB"] =
        (PeakBytes(kGallerySize, kWorkers) - PeakBytes(kGallerySize, 1)) / (kWorkers - 1) / 1e6;
    state.counters["candidate_bytes"] =
        (inLine - PeakBytes(kSmallGallery, 0)) / (kGallerySize - kSmallGallery);
  }
}
BENCHMARK(SearchMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kel::bench
