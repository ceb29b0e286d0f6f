// One comparison as a search makes it: the reference is prepared, and each candidate is decoded, turned into
// match records and scored. The templates are synthetic, about 1,000 points on 140 × 140.
#include <benchmark/benchmark.h>

#include <vector>

#include "matching/all_pairs.h"
#include "support/synthetic_palm.h"

namespace kel::test {
namespace {

constexpr uint64_t kPairs = 32;

MatchRecords Prepare(ByteView stream, MatchSide side, const MatchParams& params) {
  ErrorRecord error;
  return BuildMatchData(std::move(*DecodeTemplate(stream, error)), side, params, error).value();
}

Bytes Capture(uint64_t palm, uint64_t view) {
  return Serialise(DrawFeatures(MakePalm(palm), TypicalView(view)));
}

/// A host has released capture records before it compares. Until a block of that size has been freed, the GNU
/// heap returns its pages to the kernel after every comparison, and page faults would be half of the time.
void SettleHeap() {
  constexpr size_t kCaptureRecordSize = 3 * 640 * 480;
  benchmark::DoNotOptimize(Bytes(kCaptureRecordSize).data());
}

void BuildRecords(benchmark::State& state) {
  SettleHeap();
  std::vector<Bytes> templates;
  for (uint64_t i = 0; i < kPairs; ++i) templates.push_back(Capture(i, i));
  size_t next = 0;
  size_t points = 0;
  for (auto _ : state) points += Prepare(templates[next++ % kPairs], MatchSide::kInput, {})[0].points.size();
  state.counters["points"] = {static_cast<double>(points), benchmark::Counter::kAvgIterations};
}
BENCHMARK(BuildRecords)->Unit(benchmark::kMicrosecond);

void Compare(benchmark::State& state, bool twoStage, bool samePalm) {
  SettleHeap();
  MatchParams params = {.twoStage = twoStage, .scoreFlag2 = twoStage ? 0 : 1};
  SelectScoreCoefficients(params);
  const auto match = twoStage ? MatchAllRecordPairsTwoStage : MatchAllRecordPairs;
  std::vector<MatchRecords> references;
  std::vector<Bytes> candidates;
  for (uint64_t i = 0; i < kPairs; ++i) {
    references.push_back(Prepare(Capture(i, i), MatchSide::kReference, params));
    candidates.push_back(Capture(samePalm ? i : i + kPairs, i + kPairs));
  }
  size_t next = 0;
  double distances = 0;
  for (auto _ : state) {
    const size_t i = next++ % kPairs;
    MatchResult result = InitMatchResult(params);
    ErrorRecord error;
    if (!match(references[i], Prepare(candidates[i], MatchSide::kInput, params), result, params, nullptr,
               error)) {
      state.SkipWithError("the comparison failed");
    }
    distances += result.distance;
  }
  state.counters["distance"] = {distances, benchmark::Counter::kAvgIterations};
}
BENCHMARK_CAPTURE(Compare, TwoStageOtherPalm, true, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Compare, TwoStageSamePalm, true, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Compare, OneStageOtherPalm, false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Compare, OneStageSamePalm, false, true)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kel::test
