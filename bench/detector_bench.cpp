// What the model-driven detector adds to a capture. The budget is 25 ms, a second attempt included.
#include <benchmark/benchmark.h>

#include "geometry/detector/built_in_models.h"
#include "geometry/detector/model_detector.h"
#include "support/extraction_rig.h"
#include "support/memory_watch.h"
#include "support/planted_lines.h"

namespace kel {
namespace {

void ModelDetector(benchmark::State& state) {
  const palm::Image frame = palm::Render(palm::Palm(1), palm::RandomShot(1));
  test::ExtractionRig rig;
  if (rig.Extract(frame) != FrameVerdict::kAccepted)
    return state.SkipWithError("the capture was not accepted");
  const ByteView model = GetDetectorModel(static_cast<uint32_t>(state.range(0))).value();
  const DetectorImages images{test::ViewOf(frame), {}, rig.context.handMask};
  const test::MemoryWatch memory;
  for (auto _ : state) {
    const auto detection = RunModelDetector({.region = true, .blob = true}, images, model, rig.error);
    if (!detection || !detection->box) return state.SkipWithError("no hand was found");
  }
  state.counters["peak_MB"] = static_cast<double>(memory.PeakBytes()) / 1e6;
}
BENCHMARK(ModelDetector)->ArgName("model")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The worst case: with the check on, this capture is processed twice.
void CaptureWithBlob(benchmark::State& state) {
  const palm::Image frame = palm::Render(test::PalmWithFingerStrokes(2));
  test::ExtractionRig rig;
  rig.params.blobCheckSwitch = state.range(0) != 0;
  rig.params.detectorModel = GetDetectorModel(0).value();
  for (auto _ : state) {
    const auto verdict = rig.Extract({.lit = test::ViewOf(frame), .rawLit = test::ViewOf(frame)});
    if (verdict != FrameVerdict::kAccepted || (rig.result.blobRatio > 0) != rig.params.blobCheckSwitch) {
      return state.SkipWithError("the capture took another course");
    }
  }
}
BENCHMARK(CaptureWithBlob)->ArgName("checked")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kel
