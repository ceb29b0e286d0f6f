#include <benchmark/benchmark.h>

#include "geometry/correction/lens_correction.h"
#include "geometry/correction/posture_correction.h"
#include "geometry/correction/posture_grid.h"
#include "geometry/correction/resample.h"
#include "support/rendered_sensor.h"
#include "support/true_pose.h"

namespace kel {
namespace {

constexpr palm::Shot kShot{.camera = palm::kWideAngleCamera};

void MeasureDistance(benchmark::State& state) {
  const Image spots = test::SpotImageOf(palm::RenderDistanceImage(palm::Palm(1), kShot));
  const SensorGeometry geometry = test::GeometryOf();
  DistanceResult result;
  ErrorRecord error;
  for ([[maybe_unused]] auto iteration : state) {
    if (!MeasureDistanceFromSpots(0, spots, geometry, result, error)) state.SkipWithError("no distance");
  }
}
BENCHMARK(MeasureDistance)->Unit(benchmark::kMillisecond);

// Times a correction onto the largest output grid.
template <typename Correct>
void TimeCorrection(benchmark::State& state, const Correct& correct) {
  const palm::Image frame = palm::Render(palm::Palm(1), kShot);
  const Image mask({160, 120}, kMaskSet);
  const CorrectionInput input{.frame = test::ViewOf(frame),
                              .handMask = mask,
                              .scale = 4,
                              .region = mask.GetSize(),
                              .crop = {40, 20, 78, 78},
                              .output = {280, 280}};
  const auto cells = MakeEnginePtr<CellPositionTable>();
  ErrorRecord error;
  for ([[maybe_unused]] auto iteration : state) {
    if (!correct(input, *cells, error)) state.SkipWithError("the correction failed");
  }
}

void CorrectPlain(benchmark::State& state) { TimeCorrection(state, ResampleRegion); }
BENCHMARK(CorrectPlain)->Unit(benchmark::kMillisecond);

void CorrectByIntrinsics(benchmark::State& state) {
  TimeCorrection(state, [](const CorrectionInput& input, CellPositionTable& cells, ErrorRecord& error) {
    return ResampleByIntrinsics(input, GetDefaultCameraIntrinsics(), cells, error);
  });
}
BENCHMARK(CorrectByIntrinsics)->Unit(benchmark::kMillisecond);

void CorrectLens(benchmark::State& state) {
  const DistanceResult distance = test::DefaultDistanceResult(test::GeometryOf());
  TimeCorrection(state, [&](const CorrectionInput& input, CellPositionTable& cells, ErrorRecord& error) {
    return CorrectImageGeometry(input, distance, cells, error);
  });
}
BENCHMARK(CorrectLens)->Unit(benchmark::kMillisecond);

void CorrectPosture(benchmark::State& state) {
  const palm::Image frame = palm::Render(palm::Palm(1), kShot);
  const SensorGeometry geometry = test::GeometryOf();
  const DistanceResult distance = test::DefaultDistanceResult(geometry);
  const HandPoseResult pose = test::TruePose(0, kShot.pose);
  const auto [crop, output] = PostureGridLayout(pose.side);
  const CorrectionInput input{test::ViewOf(frame), {}, 1, kPostureFrame, crop, output};
  const CorrectionModels models{CorrectionMode::kPostureModel, &pose, &geometry, &distance};
  ErrorRecord error;
  for ([[maybe_unused]] auto iteration : state) {
    if (!CorrectByPostureModel(input, models, error)) state.SkipWithError("the correction failed");
  }
}
BENCHMARK(CorrectPosture)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kel
