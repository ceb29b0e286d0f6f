/*
 * Cuts the same centred window out of both images, scores the two crops against each other and
 * flags the capture when the score is above its threshold or could not be computed.
 */
#include "checks/centre_score_check.h"

#include "checks/centre_window.h"

namespace kel {

std::optional<CentreScoreResult> CheckCentreScore(ImageView a, ImageView b, Size window,
                                                  const AreaRatioParams& params) {
  constexpr double kFailedScore = 9999.0;
  if (a.GetSize() != b.GetSize() || window.width < 1 || window.height < 1 || window.width > a.Width() ||
      window.height > a.Height()) {
    return std::nullopt;
  }

  ErrorRecord unreported;
  const auto score = CalcAreaRatioScore(CropCentre(a, window), CropCentre(b, window), params, unreported);
  // A missing score flags by itself, whatever the threshold; 9999 is just what the score field and
  // the trace then show.
  CentreScoreResult result{.verdict = FlaggedIf(!score || *score > params.scoreThreshold),
                           .resultCode = score ? 0 : -1,
                           .score = score.value_or(kFailedScore)};
  result.trace.Append("[ iRet=%d dScore=%.3f%% Th=%.3f%% ]", result.resultCode, result.score,
                      params.scoreThreshold);
  return result;
}

}  // namespace kel
