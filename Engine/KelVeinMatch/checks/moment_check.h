// Flags a capture whose bright part is too elongated to be a hand.
#pragma once

#include <optional>

#include "base/plane.h"
#include "checks/check_trace.h"
#include "checks/check_verdict.h"

namespace kel {

struct MomentCheckParams {
  int greyThreshold = 60;        ///< Pixels at or above it are bright.
  double ratioThreshold = 1.48;  ///< A larger ratio flags the capture.
};

struct MomentCheckResult {
  CheckVerdict verdict = CheckVerdict::kPass;
  double ratio = 0;  ///< The longer principal axis over the shorter; 0 when the shorter has no length.
  CheckTrace trace;
};

/// No result without an image.
std::optional<MomentCheckResult> CheckMomentRatio(ImageView image, const MomentCheckParams& params);

}  // namespace kel
