#include <algorithm>
#include <utility>

#include "engine/match_engine.h"
#include "matching/all_pairs.h"
#include "template/page_walker.h"
#include "template/template_codec.h"

namespace kel {
namespace {

constexpr FamilyMatchers kUsualMatchers = {kBestHypothesisMatcher, kDistinctHypothesesMatcher,
                                           kDistinctHypothesesMatcher, kBestHypothesisMatcher};

double DistanceFromCardScale(double value) {
  constexpr double kOffset = 768.632;
  constexpr double kUnit = 9.1552734375e-6;
  return (value + kOffset) * kUnit;
}

std::optional<PageList> DecodePages(ByteView stream, ErrorRecord& error) {
  auto pages = DecodeTemplate(stream, error);
  if (!pages) return Fail(kFacadeFile, ErrorCode::kStepFailed, error);
  return std::move(*pages);
}

std::optional<MatchRecords> BuildRecords(PageList pages, MatchSide side, const MatchParams& params,
                                         ErrorRecord& error) {
  auto records = BuildMatchData(std::move(pages), side, params, error);
  if (records) FreeMatchDataTemp(*records);
  return records;
}

}  // namespace

Status MatchEngine::PrepareMatchData(ByteView stream) {
  if (stream.empty()) return Refuse(Operation::kPrepareMatchData);
  // `stream` may show the present reference, as after `GetCaptureTemplate`.
  const Bytes previous = std::move(reference_.stream);
  DiscardReferenceTemplate();

  return reporter_.Run(Operation::kPrepareMatchData, [&](ErrorRecord& /*error*/) -> Status {
    reference_.stream.assign(stream.begin(), stream.end());
    const auto tag = ReadTemplateTag(reference_.stream);
    if (!tag) return kFailed;
    matchParams_.inputTag = matchParams_.enrolledTag = *tag;
    return BuildReferenceMatchData();
  });
}

void MatchEngine::DiscardReferenceTemplate() {
  reference_ = {};
  lastMatch_.reset();
}

Status MatchEngine::BuildReferenceMatchData() {
  lastMatch_.reset();
  if (!reference_.records.empty()) return kOk;
  return reporter_.Run(Operation::kBuildReferenceMatchData, [&](ErrorRecord& error) -> Status {
    auto pages = DecodePages(reference_.stream, error);
    if (!pages) return kFailed;
    auto records = BuildRecords(std::move(*pages), MatchSide::kReference, matchParams_, error);
    if (!records) return kFailed;
    reference_.records = std::move(*records);
    return kOk;
  });
}

std::optional<double> MatchEngine::VerifyTemplate(ByteView probe) {
  lastMatch_.reset();
  return reporter_.Run(Operation::kVerifyTemplate, [&](ErrorRecord& error) -> std::optional<double> {
    const auto tag = ReadTemplateTag(probe);
    if (!tag) return kFailed;
    matchParams_.inputTag = *tag;
    if (!BuildReferenceMatchData()) return kFailed;

    auto pages = DecodePages(probe, error);
    if (!pages) return kFailed;
    const auto records = BuildRecords(std::move(*pages), MatchSide::kInput, matchParams_, error);
    if (!records) return reporter_.FailAsOutOfMemory();

    const auto twoStage = IsTwoStageTemplate(reference_.stream);
    if (!twoStage) return kFailed;
    matchParams_.twoStage = *twoStage;
    if (!SetPairMatchParams(probe, reference_.stream, error)) return kFailed;

    MatchResult result = InitMatchResult(matchParams_);
    const auto match = *twoStage ? MatchAllRecordPairsTwoStage : MatchAllRecordPairs;
    if (!match(reference_.records, *records, result, matchParams_, EnabledPairDetails(), error)) {
      return kFailed;
    }
    return KeepMatch(result, *records);
  });
}

Status MatchEngine::SetPairMatchParams(ByteView probe, ByteView reference, ErrorRecord& error) {
  const auto flagWord = GetTemplateBlobKind(reference);
  if (!flagWord) return kFailed;
  const auto chainCode = FindStreamPage(probe, PageType::kChainCode, error);
  if (chainCode.Failed()) return kFailed;
  const auto kind = GetTemplateFormat(reference);
  if (kind.Failed()) return kFailed;

  matchParams_.scoreFlag1 = chainCode ? 0 : 1;
  matchParams_.scoreFlag2 = (flagWord->word & kFlagWordHalfScale) != 0 ? 0 : 1;
  matchParams_.scoreFlag3 = !kind || kind->formatFlag ? 1 : 0;
  SelectScoreCoefficients(matchParams_);
  return kOk;
}

double MatchEngine::KeepMatch(const MatchResult& result, std::span<const MatchRecord> probe) {
  BlockRect blockRect;
  if (result.secondIndex >= 0 && result.secondIndex < std::ssize(probe)) {
    blockRect = CalcBlockRect(probe[result.secondIndex].region, result.windowCells.second,
                              kDistanceWindowSpan, result.scale);
  }
  lastMatch_ = LastMatch{.result = result, .blockRect = blockRect};
  return -lastMatch_->result.distance;
}

std::optional<MatchRecords> MatchEngine::BuildProbeRecords(ByteView probe) {
  if (probe.empty()) return Refuse(Operation::kBuildProbeRecords);
  return reporter_.Run(Operation::kBuildProbeRecords, [&](ErrorRecord& error) -> std::optional<MatchRecords> {
    if (auto pages = DecodePages(probe, error)) {
      if (auto records = BuildRecords(std::move(*pages), MatchSide::kInput, matchParams_, error)) {
        return records;
      }
    }
    return reporter_.FailAsOutOfMemory();
  });
}

std::optional<double> MatchEngine::MatchRecordArray(std::span<const MatchRecord> probe) {
  return reporter_.Run(Operation::kMatchRecordArray, [&](ErrorRecord& error) -> std::optional<double> {
    if (!BuildReferenceMatchData()) return kFailed;
    MatchResult result = InitMatchResult(matchParams_);
    if (!MatchAllRecordPairsByFormat(reference_.records, probe, result, matchParams_, EnabledPairDetails(),
                                     error)) {
      return kFailed;
    }
    return KeepMatch(result, probe);
  });
}

std::optional<std::array<double, 3>> MatchEngine::GetMatchScores() {
  if (!lastMatch_) return Refuse(Operation::kGetMatchScores, ErrorCode::kNotPossible);
  std::array<double, 3> scores = lastMatch_->result.pairDistances;
  for (double& score : scores) score = -score;
  return scores;
}

void MatchEngine::SetMatchThresholdScaled(double value) {
  matchParams_.earlyStopDistance = DistanceFromCardScale(value);
}

void MatchEngine::SetSecondThresholdScaled(double value) {
  matchParams_.secondStageLowerBound = DistanceFromCardScale(value);
}

Status MatchEngine::SetMatchParamMode(int mode, int windowSpan, int displacementRadius) {
  if (mode < kFirstMatchMode || mode > kLastMatchMode) return Refuse(Operation::kSetMatchParamMode);
  DiscardReferenceTemplate();
  SetDefaultMatchParams(mode, matchParams_);
  if (windowSpan > 0) matchParams_.windowSpan = windowSpan;
  if (displacementRadius > 0) matchParams_.displacementRadius = displacementRadius;
  return kOk;
}

void MatchEngine::SetFamilyMatchers(const FamilyMatchers& matchers) {
  const auto setting = [&](size_t family) {
    return matchers[family] < kDistinctHypothesesMatcher ? kUsualMatchers[family]
                                                         : std::min(matchers[family], kMaxMatcherSetting);
  };
  matchParams_.matcherBB = setting(0);
  matchParams_.matcherBM = setting(1);
  matchParams_.matcherMB = setting(2);
  matchParams_.matcherMM = setting(3);
}

FamilyMatchers MatchEngine::GetFamilyMatchers() const {
  return {matchParams_.matcherBB, matchParams_.matcherBM, matchParams_.matcherMB, matchParams_.matcherMM};
}

Status MatchEngine::SetPairDetailEnable(int enable) {
  if (enable != kPairDetailsOff) return Refuse(Operation::kSetPairDetailEnable);
  pairDetails_.enable = enable;
  return kOk;
}

std::optional<const PairDetailTable*> MatchEngine::GetPairDetailTable() {
  if (EnabledPairDetails() == nullptr || !lastMatch_) {
    return Refuse(Operation::kGetPairDetailTable, ErrorCode::kNotPossible);
  }
  return &pairDetails_;
}

}  // namespace kel
