// The 1:N index: building one for a probe, and comparing it with a candidate's two templates.
#include <benchmark/benchmark.h>

#include <array>

#include "index/index_features.h"
#include "index/index_matching.h"
#include "support/extraction_rig.h"

namespace kel {
namespace {

// Building, matching and combining all take this one version, so an index is read as the version
// it was written in.
constexpr int kVersion = kReweightedIndexVersion;

Bytes TemplateOf(uint64_t identity) {
  test::ExtractionRig rig;
  static_cast<void>(rig.Extract(palm::Render(palm::Palm(identity))));
  return rig.result.templateBytes;
}

// The template is extracted before the loop, so only the making of the index from a finished
// template is timed.
void BuildIndex(benchmark::State& state) {
  const Bytes stream = TemplateOf(1);
  ErrorRecord error;
  for ([[maybe_unused]] auto iteration : state) {
    if (!AppendIndexToTemplate(stream, kVersion, error)) return state.SkipWithError("no index");
  }
}
BENCHMARK(BuildIndex)->Unit(benchmark::kMillisecond);

void CompareIndex(benchmark::State& state) {
  ErrorRecord error;
  // This array owns the bytes that the views in `enrolled` point to, so it has to outlive them and
  // stay unchanged while they are in use.
  std::array<Bytes, 3> indexed;
  for (size_t i = 0; i < indexed.size(); ++i)
    indexed[i] = *AppendIndexToTemplate(TemplateOf(i), kVersion, error);
  // Palms 0 and 1 stand for the candidate's two templates and palm 2 is the probe, so this times a
  // comparison of different palms.
  const std::array<ByteView, 2> enrolled{indexed[0], indexed[1]};
  for ([[maybe_unused]] auto iteration : state) {
    const auto distances = MatchIndex(enrolled, indexed[2], kVersion);
    if (!distances) return state.SkipWithError("no index");
    benchmark::DoNotOptimize(CombineIndexScores(*distances, {}, kVersion));
  }
}
BENCHMARK(CompareIndex);

}  // namespace
}  // namespace kel
