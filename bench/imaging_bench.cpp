/*
 * Times four steps of image processing on one synthetic palm, with the inputs made before each
 * timed loop. The texture map and the palm region work on a frame reduced by kScale, and that
 * reduction has a benchmark of its own. The nearest-seed transform takes no frame: its grid is
 * filled from the palm's vein centre lines.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "capture/palm/palm_region.h"
#include "imaging/distance_transform.h"
#include "imaging/resize.h"
#include "imaging/texture_map.h"
#include "imaging/threshold.h"
#include "support/rendered.h"

namespace kel {
namespace {

constexpr int kScale = 4;

Image ReducedPalm() { return DecimateImage(test::ViewOf(palm::Render(palm::Palm(1))), kScale, kScale); }

/// The veins of the palm's middle at half size, as a template holds them.
void NearestSeedTransform(benchmark::State& state) {
  // A cell starts with distance 1, which marks it as no seed; a seed has distance 0 and its own
  // number.
  Plane<SeedCell> seeds({140, 140}, {0, 1});
  uint16_t count = 0;
  for (const auto& line : palm::VeinCentreLines(palm::Palm(1))) {
    for (const palm::Point point : line) {
      // Halving and shifting puts the frame's point (320, 240) at 160 - 90 = 70 and 120 - 50 = 70,
      // the middle of the grid.
      const int x = static_cast<int>(point.x / 2) - 90;
      const int y = static_cast<int>(point.y / 2) - 50;
      // The circle keeps both coordinates within 6 to 134, so it must be tested before the grid is
      // read. Points that fall into a cell already taken are passed over, which leaves the seed
      // numbers without gaps.
      if (std::hypot(x - 70, y - 70) < 65 && seeds(x, y).distance != 0) seeds(x, y) = {count++, 0};
    }
  }
  ErrorRecord error;
  for (auto _ : state) {
    // Each pass starts from the bare seeds, whatever the transform leaves in its grid. The copy is
    // part of the measured time.
    Plane<SeedCell> grid = seeds;
    benchmark::DoNotOptimize(CalcNearestSeedTransform(grid, error));
  }
  state.counters["seeds"] = count;
}
BENCHMARK(NearestSeedTransform)->Unit(benchmark::kMicrosecond);

void DecimateFrame(benchmark::State& state) {
  const palm::Image frame = palm::Render(palm::Palm(1));
  for (auto _ : state) benchmark::DoNotOptimize(DecimateImage(test::ViewOf(frame), kScale, kScale));
}
BENCHMARK(DecimateFrame)->Unit(benchmark::kMicrosecond);

void TextureMap(benchmark::State& state) {
  const Image image = ReducedPalm();
  const Image hand = ThresholdImage(image, 60);
  for (auto _ : state) benchmark::DoNotOptimize(CalcTextureMap(image, hand));
}
BENCHMARK(TextureMap)->Unit(benchmark::kMicrosecond);

void PalmRegionOfFrame(benchmark::State& state) {
  const Image image = ReducedPalm();
  const CaptureParams params;
  ErrorRecord error;
  for (auto _ : state) {
    const auto region = DetectPalmRegion({image}, kScale, false, params, error);
    // A rejected frame may not go through the whole detection, so its time would mislead.
    // SkipWithError does not leave the loop by itself, hence the break.
    if (!region || region->verdict != FrameVerdict::kAccepted) {
      state.SkipWithError("no palm found");
      break;
    }
  }
}
BENCHMARK(PalmRegionOfFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kel
