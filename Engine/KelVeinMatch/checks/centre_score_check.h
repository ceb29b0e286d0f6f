// The area-ratio score of the middle of a capture's image pair, against its threshold.
#pragma once

#include <optional>

#include "base/plane.h"
#include "checks/area_ratio_score.h"
#include "checks/check_trace.h"
#include "checks/check_verdict.h"

namespace kel {

struct CentreScoreResult {
  CheckVerdict verdict = CheckVerdict::kPass;
  int resultCode = 0;  ///< −1 when the score could not be computed, which flags the capture.
  double score = 0;    ///< Percent; 9999 when it could not be computed.
  CheckTrace trace;
};

/// No result unless both images have one size and `window`, not empty, fits into it.
std::optional<CentreScoreResult> CheckCentreScore(ImageView a, ImageView b, Size window,
                                                  const AreaRatioParams& params);

}  // namespace kel
