/*
 * Times the template codec in both directions, for veins stored as chain code and as vectors.
 * Every benchmark encodes the same synthetic features, so the two kinds can be compared; the
 * decoder's input is encoded once, before its loop.
 */
#include <benchmark/benchmark.h>

#include "support/sample_template.h"
#include "template/template_codec.h"

namespace kel {
namespace {

/// About 1,000 points.
FeatureSet BenchFeatures() {
  // The fixed seed gives every run and both kinds the same features.
  test::Random random(1);
  return test::SampleFeatures(random, 50);
}

void DecodeTemplateBench(benchmark::State& state, VeinKind kind) {
  ErrorRecord error;
  const FeatureSet features = BenchFeatures();
  const Bytes stream = EncodeFeatureSet(features, {.kind = kind}, error).value().bytes;
  for ([[maybe_unused]] auto iteration : state) benchmark::DoNotOptimize(DecodeTemplate(stream, error));
  // Only the first entry of `veins` is counted, so there must be at least one. Next to the byte
  // count it shows how compactly each kind stores the same points.
  state.counters["points"] = static_cast<double>(CountPoints(features.veins.front()));
  state.counters["bytes"] = static_cast<double>(stream.size());
}
BENCHMARK_CAPTURE(DecodeTemplateBench, ChainCode, VeinKind::kChainCode)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DecodeTemplateBench, Vector, VeinKind::kVector)->Unit(benchmark::kMicrosecond);

void EncodeTemplateBench(benchmark::State& state, VeinKind kind) {
  ErrorRecord error;
  const FeatureSet features = BenchFeatures();
  for ([[maybe_unused]] auto iteration : state) {
    benchmark::DoNotOptimize(EncodeFeatureSet(features, {.kind = kind}, error));
  }
}
BENCHMARK_CAPTURE(EncodeTemplateBench, ChainCode, VeinKind::kChainCode)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(EncodeTemplateBench, Vector, VeinKind::kVector)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kel
