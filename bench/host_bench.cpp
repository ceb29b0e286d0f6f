// What a host waits for at the door, through the exports.
#include <benchmark/benchmark.h>

#include <vector>

#include "beam_sensor.h"
#include "end_to_end/captures.h"
#include "host/enrolment.h"
#include "host/matching.h"
#include "support/memory_watch.h"

namespace kel::bench {
namespace {

using example::Capture;
using example::Record;

// Times the call that accepts the hand, not the one that first sees it. The peak includes the module itself.
void TimeAcceptedCapture(benchmark::State& state, ZelModule module, const Capture& capture,
                         const test::MemoryWatch& memory) {
  const InputBIR input = capture.Input();
  for (auto _ : state) {
    state.PauseTiming();
    const example::Run run(module, kZelProcessVerify);
    Record probe(module);
    ZelMatch_Process(module, &input, probe.Output());
    if (probe.Status().guidance != kZelGuidanceHoldStill) return state.SkipWithError("no hand was seen");
    state.ResumeTiming();
    ZelMatch_Process(module, &input, probe.Output());
    if (!probe.Accepted()) return state.SkipWithError("the capture was not accepted");
  }
  state.counters["peak_MB"] = static_cast<double>(memory.PeakBytes()) / 1e6;
}

// The budget is 6 ms and 8 MB.
void HostCapture(benchmark::State& state) {
  const Capture capture = test::CaptureOf(palm::Palm(1), 1);
  const test::MemoryWatch memory;
  TimeAcceptedCapture(state, example::Session(), capture, memory);
}
BENCHMARK(HostCapture)->Unit(benchmark::kMillisecond);

// The budget is 8 ms. A two-stage probe also receives its index, unless the host turns that off.
void HostCorrectedCapture(benchmark::State& state) {
  const Capture capture = BeamCaptureOf(palm::Palm(1), 1);
  const test::MemoryWatch memory;
  const BeamSession module;
  ZelMatch_SetFlags(module, kZelFlagVerifyLineMapMode, static_cast<uint32_t>(state.range(0)));
  ZelMatch_SetFlags(module, kZelFlagProbeIndexMode, static_cast<uint32_t>(state.range(1)));
  TimeAcceptedCapture(state, module, capture, memory);
}
BENCHMARK(HostCorrectedCapture)
    ->ArgNames({"two_stage", "index_mode"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond);

// The budget is 1 ms.
void HostDistanceCheck(benchmark::State& state) {
  const BeamSession module;
  const example::Run run(module, kZelProcessVerify);
  const Capture capture = BeamCaptureOf(palm::Palm(1), 1);
  const BIRHandle handle = capture.Handle();
  Record answer(module);
  for (auto _ : state) {
    int32_t usable = 0;
    ZelMatch_DistImageCheck(module, &handle, answer.Output(), &usable);
    if (usable != 1) return state.SkipWithError("the distance was not usable");
  }
}
BENCHMARK(HostDistanceCheck)->Unit(benchmark::kMillisecond);

// Probes against a record of three templates. A stranger is compared with them all; the budget for that is
// 2.5 ms.
void HostVerify(benchmark::State& state, bool genuine) {
  constexpr uint64_t kProbes = 16;
  const example::Session module;
  const Record templates = example::Enrol(module, test::CapturesOf(palm::Palm(0), kProbes, 3)).value();
  std::vector<Record> probes;
  for (uint64_t seed = 0; seed < kProbes; ++seed) {
    const example::Run run(module, kZelProcessVerify);
    probes.push_back(demo::MakeProbe(module, test::CaptureOf(palm::Palm(genuine ? 0 : 1 + seed), seed)));
  }

  const example::Run run(module, kZelProcessVerify);
  while (state.KeepRunningBatch(kProbes)) {
    for (const Record& probe : probes) {
      if (example::Verify(module, probe, templates).matched != genuine)
        return state.SkipWithError("a wrong answer");
    }
  }
}
BENCHMARK_CAPTURE(HostVerify, stranger, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostVerify, genuine, true)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kel::bench
