#include "matching/match_params.h"

#include <array>

#include "template/stream_format.h"

namespace kel {
namespace {

struct ModeDefaults {
  int momentStepsSide0;
  int momentStepsSide1;
  int pointStride;
  double hypothesisCutFirst;
  double hypothesisCutSecond;
  bool scoreHypotheses;
};

constexpr std::array<ModeDefaults, kLastMatchMode - kFirstMatchMode + 1> kModeDefaults = {{
    {2, 1, 1, kNoCutLimit, kNoCutLimit, false},
    {2, 1, 1, kNoCutLimit, kNoCutLimit, true},
    {2, 1, 4, 0.096, 0.1, true},
    {1, 1, 4, 0.099, 0.1, true},
    {1, 1, 8, 0.089, 0.1, true},
    {1, 0, 4, 0.101, 0.1, true},
}};

}  // namespace

void SetDefaultMatchParams(int mode, MatchParams& params) {
  const bool known = mode >= kFirstMatchMode && mode <= kLastMatchMode;
  const ModeDefaults& defaults = kModeDefaults[(known ? mode : kLastMatchMode) - kFirstMatchMode];
  params = MatchParams{.momentStepsSide0 = defaults.momentStepsSide0,
                       .momentStepsSide1 = defaults.momentStepsSide1,
                       .pointStride = defaults.pointStride,
                       .hypothesisCutFirst = defaults.hypothesisCutFirst,
                       .hypothesisCutSecond = defaults.hypothesisCutSecond,
                       .scoreHypotheses = defaults.scoreHypotheses,
                       .matchMode = params.matchMode,
                       .matcherBB = params.matcherBB,
                       .matcherBM = params.matcherBM,
                       .matcherMB = params.matcherMB,
                       .matcherMM = params.matcherMM};
}

void SelectScoreCoefficients(MatchParams& params) {
  for (const int flag : {params.scoreFlag1, params.scoreFlag2, params.scoreFlag3}) {
    if (flag != 0 && flag != 1) return;
  }
  // Of the eight combinations of flags, those that agree in the second share their models.
  const bool oneStage = params.scoreFlag2 == 1;
  params.rigidScore = oneStage ? kOneStageRigidScore : kTwoStageRigidScore;
  params.warpScore = oneStage ? ScoreModel{} : kTwoStageWarpScore;
}

MatchResult InitMatchResult(const MatchParams& params) {
  MatchResult result;
  result.scale = params.coordScale;
  result.distance = params.initialDistance;
  result.pairDistances.fill(params.initialDistance);
  return result;
}

TagFamily FamilyOfTag(uint32_t tag) {
  using enum FormatTag;
  const auto is = [tag](FormatTag other) { return tag == static_cast<uint32_t>(other); };
  if (is(kHM) || is(kHL) || is(kH2)) return TagFamily::kM;
  if (is(kHB) || is(kHD)) return TagFamily::kB;
  return TagFamily::kOther;
}

bool HasMixedFamilies(const MatchParams& params) {
  const TagFamily input = FamilyOfTag(params.inputTag);
  const TagFamily enrolled = FamilyOfTag(params.enrolledTag);
  return input != enrolled && input != TagFamily::kOther && enrolled != TagFamily::kOther;
}

}  // namespace kel
