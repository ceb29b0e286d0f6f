// A door in service: 20,000 rounds of capture and verification on one module must leave memory flat.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/enrolment.h"
#include "host/matching.h"
#include "host/probe.h"
#include "palm_renderer/renderer.h"
#include "support/memory_watch.h"

namespace kel {
namespace {

constexpr int kRounds = 20000;
constexpr int kShotsPerHand = 5;

std::vector<example::Capture> CapturesOf(std::initializer_list<int> identities, uint64_t firstSeed) {
  std::vector<example::Capture> captures;
  for (const int identity : identities) {
    for (int shot = 0; shot < kShotsPerHand; ++shot) {
      const palm::Image image = palm::Render(palm::Palm(identity), palm::RandomShot(firstSeed + shot));
      captures.emplace_back(example::Planes{.palm = image.pixels});
    }
  }
  return captures;
}

bool Admits(ZelModule module, const example::Capture& capture, const example::Record& enrolled) {
  const example::Run run(module, kZelProcessVerify);
  const example::Record probe = example::ProcessProbe(module, capture);
  return probe.Accepted() && example::Verify(module, probe, enrolled).matched;
}

// The owner and a stranger take turns, so half of the rounds should admit. The first pass over their captures
// lets the module's buffers reach their size.
void CaptureAndVerifyRounds(benchmark::State& state) {
  const example::Session module;
  const example::Record enrolled = example::Enrol(module, CapturesOf({1}, 1)).value();
  const std::vector<example::Capture> visits = CapturesOf({1, 2}, 100);
  for (const example::Capture& visit : visits) Admits(module, visit, enrolled);

  const int64_t bytesBefore = ZelTest_GetMemoryCounts().liveBytes;
  const test::MemoryWatch memory;
  size_t round = 0;
  int admitted = 0;
  for (auto _ : state) admitted += Admits(module, visits[round++ % visits.size()], enrolled);

  const int64_t growth = ZelTest_GetMemoryCounts().liveBytes - bytesBefore;
  if (growth > 0 || !memory.Balanced()) return state.SkipWithError("memory has not stayed flat");
  state.counters["growth_bytes"] = static_cast<double>(growth);
  state.counters["extra_peak_MB"] = static_cast<double>(memory.PeakBytes()) / 1e6;
  state.counters["admitted"] = admitted;
}
BENCHMARK(CaptureAndVerifyRounds)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kel
