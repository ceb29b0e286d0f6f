#include <benchmark/benchmark.h>

#include "checks/centre_score_check.h"
#include "checks/centre_window.h"
#include "checks/diff_ratio_check.h"
#include "checks/mask_region_score.h"
#include "checks/moment_check.h"
#include "checks/ratio_check.h"
#include "checks/ring_check.h"
#include "checks/spectrum_check.h"
#include "support/rendered.h"

namespace kel::test {
namespace {

constexpr Size kCorrectedSize{280, 280};

/// A rendered capture with every image that a check reads.
struct Capture {
  Capture() {
    // Four reflections, or the ring check would stop after its first pass.
    for (size_t i = 0; i < lit.pixels.size(); ++i)
      lit.pixels[i] = distance.pixels[i] > 100 ? 255 : lit.pixels[i];
  }

  palm::Palm hand{1};
  palm::Image lit = palm::Render(hand);
  palm::Image first = palm::Render(hand, {.noiseSeed = 1});
  palm::Image second = palm::Render(hand, {.lighting = {.gain = 0.8}, .noiseSeed = 2});
  palm::Image distance = palm::RenderDistanceImage(hand, {});
  ModuleImage firstCorrected = CropCentre(ViewOf(first), kCorrectedSize);
  ModuleImage secondCorrected = CropCentre(ViewOf(second), kCorrectedSize);
  ModuleImage mask = CropCentre(ViewOf(palm::RenderSilhouette(hand)), kCorrectedSize);
};

bool Ratio(const Capture& capture) {
  RatioCheckParams params;
  RatioCheckResults results;
  const RatioCheckInput input{.raw = {ViewOf(capture.first), ViewOf(capture.second)},
                              .corrected = {capture.firstCorrected, capture.secondCorrected},
                              .mask = capture.mask,
                              .checkLevel = CheckLevel::kEveryCheck};
  return CheckIntensityRatio(input, params, results).has_value();
}

bool Ring(const Capture& capture) { return CheckRingLabels(ViewOf(capture.lit), {}).has_value(); }

bool CentreScore(const Capture& capture) {
  return CheckCentreScore(ViewOf(capture.first), ViewOf(capture.second), {128, 96}, {}).has_value();
}

bool Moment(const Capture& capture) { return CheckMomentRatio(ViewOf(capture.lit), {}).has_value(); }

bool Spectrum(const Capture& capture) {
  const SpectrumCheckInput input{.first = ViewOf(capture.first), .second = ViewOf(capture.second)};
  return CheckSpectrum(input, {SpectralMode::kPair}, {}).has_value();
}

bool DiffRatio(const Capture& capture) {
  return CheckCentreDiffRatio(ViewOf(capture.distance), 55).has_value();
}

bool MaskScore(const Capture& capture) {
  ErrorRecord error;
  return CalcMaskRegionScore(capture.mask, capture.firstCorrected, {}, error).has_value();
}

bool All(const Capture& capture) {
  return Ratio(capture) && Ring(capture) && CentreScore(capture) && Moment(capture) && Spectrum(capture) &&
         DiffRatio(capture) && MaskScore(capture);
}

void Checks(benchmark::State& state, bool (*run)(const Capture&)) {
  const Capture capture;
  for ([[maybe_unused]] auto iteration : state) {
    if (run(capture)) continue;
    state.SkipWithError("A check could not run");
    break;
  }
}

BENCHMARK_CAPTURE(Checks, Ratio, Ratio)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Checks, Ring, Ring)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Checks, CentreScore, CentreScore)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Checks, Moment, Moment)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Checks, Spectrum, Spectrum)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Checks, DiffRatio, DiffRatio)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Checks, MaskScore, MaskScore)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Checks, All, All)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kel::test
