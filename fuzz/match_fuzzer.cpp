// From template bytes to a score. The first two bytes choose the driver and its parameters; the rest is
// matched against itself or against a sound template. Random bytes seldom decode, so the rest may also be
// read as a list of edits to that sound template.
#include <cmath>
#include <cstdlib>

#include "matching/all_pairs.h"
#include "support/synthetic_palm.h"

namespace kel::test {
namespace {

enum Driver { kOneStage, kTwoStage, kByFormat, kByFormatWithMoments };

/// The bits of the first byte above the driver.
constexpr int kAsEdits = 4;
constexpr int kAgainstItself = 8;
constexpr int kAsReference = 16;

/// More records only repeat the same work.
constexpr size_t kMaxRecords = 2;

/// Every three bytes give a position and its new value.
Bytes Edit(Bytes stream, ByteView edits) {
  for (; edits.size() >= 3; edits = edits.subspan(3))
    stream[(edits[0] | edits[1] << 8) % stream.size()] = edits[2];
  return stream;
}

MatchParams ChooseParams(Driver driver, int choice) {
  MatchParams params = {.matcherBB = 3};
  SetDefaultMatchParams(choice % 6 + kFirstMatchMode, params);
  params.windowSpan = (choice / 6 + 5) % 10 + 1;
  params.displacementRadius = (choice / 60 + 3) % 5 + 1;
  params.inputTag = params.enrolledTag = static_cast<uint32_t>(FormatTag::kHB);
  params.momentSetting = driver == kByFormatWithMoments ? kBuildMomentGrid : 0;
  params.twoStage = driver == kTwoStage;
  params.scoreFlag2 = driver == kOneStage ? 1 : 0;
  SelectScoreCoefficients(params);
  return params;
}

std::optional<MatchRecords> Prepare(ByteView stream, const MatchParams& params) {
  ErrorRecord error;
  auto pages = DecodeTemplate(stream, error);
  if (!pages) return std::nullopt;
  auto records = BuildMatchData(std::move(*pages), MatchSide::kInput, params, error);
  if (!records && !error.set) std::abort();
  if (records && records->size() > kMaxRecords) records->resize(kMaxRecords);
  return records;
}

void Score(Driver driver, const MatchRecords& first, const MatchRecords& second, MatchParams& params) {
  MatchResult result = InitMatchResult(params);
  ErrorRecord error;
  const auto rigid = driver == kTwoStage ? MatchAllRecordPairsTwoStage : MatchAllRecordPairs;
  const Status status = driver >= kByFormat
                            ? MatchAllRecordPairsByFormat(first, second, result, params, nullptr, error)
                            : rigid(first, second, result, params, nullptr, error);
  const bool matched = result.distance < params.initialDistance;
  if (static_cast<bool>(status) == error.set || !std::isfinite(result.distance) ||
      matched != (result.firstIndex >= 0)) {
    std::abort();
  }
}

void Fuzz(ByteView input) {
  static const Bytes kSound = Serialise(DrawFeatures(MakePalm(1, 16), {.size = {96, 96}, .scale = 0.8}));
  if (input.size() < 2) return;
  const auto driver = static_cast<Driver>(input[0] % 4);
  const bool asEdits = (input[0] & kAsEdits) != 0;
  MatchParams params = ChooseParams(driver, input[1]);
  const ByteView rest = input.subspan(2);
  const auto records = Prepare(asEdits ? Edit(kSound, rest) : Bytes(rest.begin(), rest.end()), params);
  if (!records) return;
  const MatchRecords other = (input[0] & kAgainstItself) != 0 ? *records : Prepare(kSound, params).value();
  const bool asReference = (input[0] & kAsReference) != 0;
  Score(driver, asReference ? *records : other, asReference ? other : *records, params);
}

}  // namespace
}  // namespace kel::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kel::test::Fuzz({data, size});
  return 0;
}
