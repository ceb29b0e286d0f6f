// What a 640 × 480 capture goes through before its frame is processed.
#include <benchmark/benchmark.h>

#include "capture/illumination/exposure.h"
#include "capture/illumination/shading.h"
#include "checks/sector_balance.h"
#include "support/rendered.h"

namespace kel {
namespace {

// All three benchmarks get the same palm, number 1, so their times refer to one input. Each
// renders it before its loop, which keeps the rendering out of the figures.
Image RenderFrame() { return Image(test::ViewOf(palm::Render(palm::Palm(1)))); }

void IlluminationSectorBalance(benchmark::State& state) {
  const Image frame = RenderFrame();
  for ([[maybe_unused]] auto iteration : state) benchmark::DoNotOptimize(CalcSectorSpread(frame, {}));
}
BENCHMARK(IlluminationSectorBalance)->Unit(benchmark::kMillisecond);

void IlluminationShading(benchmark::State& state) {
  const Image frame = RenderFrame();
  Image flat(frame.GetSize());
  ErrorRecord error;
  // The gains are built from the frame's size and default settings, not from its pixels, so one
  // set serves every iteration and the loop times the compensation alone.
  const ShadingGains gains = BuildShadingGains(frame.GetSize(), {}, error).value();
  for ([[maybe_unused]] auto iteration : state)
    benchmark::DoNotOptimize(CompensateShading(frame, flat, gains, error));
}
BENCHMARK(IlluminationShading)->Unit(benchmark::kMillisecond);

void IlluminationExposure(benchmark::State& state) {
  const Image frame = RenderFrame();
  ErrorRecord error;
  for ([[maybe_unused]] auto iteration : state) {
    // The state is made anew in each iteration. Kept outside the loop, it could carry one
    // adjustment into the next, and the iterations would no longer time the same work.
    ExposureState exposure{.sampling = ExposureSampling::kCentralHalf};
    benchmark::DoNotOptimize(AdjustExposureLevel(frame, 30, {}, exposure, error));
  }
}
BENCHMARK(IlluminationExposure)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kel
