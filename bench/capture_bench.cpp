// One accepted 640 × 480 capture, whole and stage by stage. The budget is 6 ms and 8 MB on one core.
#include <benchmark/benchmark.h>

#include "capture/context/frame_processing.h"
#include "capture/palm/palm_region.h"
#include "capture/veins/line_cleanup.h"
#include "capture/veins/line_map.h"
#include "capture/veins/outline_suppression.h"
#include "capture/veins/segment_selection.h"
#include "capture/veins/vein_extraction.h"
#include "geometry/correction/resample.h"
#include "imaging/contours.h"
#include "imaging/segment_linking.h"
#include "support/extraction_rig.h"
#include "support/memory_watch.h"
#include "template/template_codec.h"

namespace kel {
namespace {

constexpr int kEngineStabilityThreshold = 20;

// A capture with the input of each of its stages.
struct StagedCapture {
  StagedCapture() {
    rig.captureParams.stabilityThreshold = kEngineStabilityThreshold;
    (void)rig.Extract(frame);
    accepted = rig.Extract(frame) == FrameVerdict::kAccepted;
    if (!accepted) return;
    valid = {0, 0, Working().Width(), Working().Height()};
    halfMask = ShrinkMask(rig.context.working.validMask, 2, rig.error).value();
    contours = TraceContours(halfMask, rig.error).value();
    rawField = LineMap().value();
    field = Suppress();
    thinned = Thin().value();
    skeleton = TraceSkeletonSegments(thinned, rig.error).value();
    selected = SelectVeinSegments(skeleton, field, {}).value();
    features = *DecodeFeatureSet(rig.result.templateBytes, rig.error);
  }

  const Image& Working() const { return rig.context.working.image; }
  std::optional<LineField> LineMap() {
    return ExtractHalfScaleLineMap(Working(), valid, halfMask, 4, DerivativeVariant::kWide, rig.error);
  }
  LineField Suppress() const {
    LineField suppressed = rawField;
    SuppressOutlineLines(suppressed, halfMask, contours, 2);
    return suppressed;
  }
  std::optional<Image> Thin() {
    return CleanLineImage(MarkLinePixels(field), CleanMode::kThin, 0, rig.error);
  }

  palm::Image frame = palm::Render(palm::Palm(1), palm::RandomShot(1));
  test::ExtractionRig rig;
  bool accepted = false;
  Box valid;
  Image halfMask;
  SegmentList contours;
  LineField rawField;
  LineField field;
  Image thinned;
  Skeleton skeleton;
  SegmentList selected;
  FeatureSet features;
};

template <typename Stage>
void CaptureStage(benchmark::State& state, Stage stage) {
  StagedCapture capture;
  if (!capture.accepted) return state.SkipWithError("the capture was not accepted");
  const test::MemoryWatch memory;
  for (auto _ : state) benchmark::DoNotOptimize(stage(capture));
  state.counters["extra_MB"] = static_cast<double>(memory.PeakBytes()) / 1e6;
}

// The first capture of an engine, which also builds the context: its peak is all the memory a capture needs.
void FirstCapture(benchmark::State& state) {
  const palm::Image frame = palm::Render(palm::Palm(1), palm::RandomShot(1));
  const test::MemoryWatch memory;
  for (auto _ : state) {
    test::ExtractionRig rig;
    rig.params.verificationLineMap.mode = static_cast<LineMapMode>(state.range(0));
    if (rig.Extract(frame) != FrameVerdict::kAccepted)
      return state.SkipWithError("the capture was not accepted");
  }
  state.counters["peak_MB"] = static_cast<double>(memory.PeakBytes()) / 1e6;
}
BENCHMARK(FirstCapture)->ArgName("mode")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

#define CAPTURE_STAGE(name, ...) \
  BENCHMARK_CAPTURE(CaptureStage, name, [](StagedCapture& c) { __VA_ARGS__; })->Unit(benchmark::kMillisecond)

CAPTURE_STAGE(Whole, return c.rig.Extract(c.frame));
CAPTURE_STAGE(WholeByDirectionField, c.rig.params.verificationLineMap.mode = LineMapMode::kDirectionField;
              return c.rig.Extract(c.frame));

CAPTURE_STAGE(Frame, return ProcessCaptureFrame({test::ViewOf(c.frame)}, c.rig.captureParams, c.rig.context,
                                                c.rig.error));
CAPTURE_STAGE(Frame_PalmRegion, return DetectPalmRegion({c.rig.context.reducedImage}, c.rig.context.scale,
                                                        false, c.rig.captureParams, c.rig.error));
CAPTURE_STAGE(Frame_Correction, return ResampleRegion(MakeCorrectionInput(test::ViewOf(c.frame),
                                                                          c.rig.captureParams, c.rig.context),
                                                      *c.rig.context.cells, c.rig.error));

CAPTURE_STAGE(Veins, return HVECExtractImage({}, c.rig.params, c.rig.context, c.rig.result, c.rig.error));
CAPTURE_STAGE(Veins_LineMap, return c.LineMap());
CAPTURE_STAGE(Veins_LineMap_Derivatives,
              return CalcSecondDerivativesHalf(c.Working(), c.valid, DerivativeVariant::kWide));
CAPTURE_STAGE(Veins_OutlineSuppression, return c.Suppress());
CAPTURE_STAGE(Veins_Thinning, return c.Thin());
CAPTURE_STAGE(Veins_Tracing, return TraceSkeletonSegments(c.thinned, c.rig.error));
CAPTURE_STAGE(Veins_Selection, return SelectVeinSegments(c.skeleton, c.field, {}));
CAPTURE_STAGE(Veins_Linking, SegmentList lines = c.selected; return LinkSegmentEnds(3, lines, c.rig.error));
CAPTURE_STAGE(Veins_Encoding, return EncodeFeatureSet(c.features, {}, c.rig.error));

}  // namespace
}  // namespace kel
