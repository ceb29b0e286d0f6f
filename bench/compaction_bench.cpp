// Turning the three samples of a rendered palm into what is stored, and that back into what is matched. Both
// go through the exports.
#include <benchmark/benchmark.h>

#include "end_to_end/captures.h"
#include "host/enrolment.h"
#include "host/unpacking.h"

namespace kel::test {
namespace {

/// A module whose enrolment of one palm is finished.
struct FinishedEnrolment {
  FinishedEnrolment(uint32_t mode, uint32_t packing) {
    ZelMatch_SetFlags(session, kZelFlagEnrolMode, mode);
    ZelMatch_SetFlags(session, kZelFlagCompactPacking, packing);
    enrolment.emplace(session);
    const palm::Palm hand(1);
    for (uint64_t seed = 1; seed < 9 && !enrolment->Finished(); ++seed)
      enrolment->Present(CaptureOf(hand, seed));
  }

  example::Session session;
  std::optional<example::Enrolment> enrolment;
};

void MakeTemplates(benchmark::State& state, uint32_t mode, uint32_t packing) {
  const FinishedEnrolment finished(mode, packing);
  size_t bytes = 0;
  for (auto _ : state) {
    const example::EnrolledPalm palm = finished.enrolment->MakeTemplates();
    for (const example::ByteSpan block : palm.templates.Blocks()) bytes += block.size();
  }
  state.counters["bytes"] = {static_cast<double>(bytes), benchmark::Counter::kAvgIterations};
}
BENCHMARK_CAPTURE(MakeTemplates, compact, kZelEnrolModeCompact, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MakeTemplates, compactPacked, kZelEnrolModeCompact, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MakeTemplates, reduced, kZelEnrolModeReduced, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MakeTemplates, plainPacked, kZelEnrolModePlain, 1)->Unit(benchmark::kMillisecond);

void Unpack(benchmark::State& state, uint32_t mode) {
  const FinishedEnrolment finished(mode, 1);
  const example::Record stored = finished.enrolment->MakeTemplates().templates;
  const auto unpack =
      mode == kZelEnrolModeCompact ? example::UnpackCompactTemplate : example::UnpackTemplates;
  for (auto _ : state) benchmark::DoNotOptimize(unpack(finished.session, stored).Handle());
}
BENCHMARK_CAPTURE(Unpack, compact, kZelEnrolModeCompact)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Unpack, plain, kZelEnrolModePlain)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kel::test
