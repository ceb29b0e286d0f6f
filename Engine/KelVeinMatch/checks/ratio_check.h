// Compares the two images of a capture pixel by pixel: first as a whole, then inside the palm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/plane.h"
#include "checks/check_trace.h"
#include "checks/check_verdict.h"
#include "checks/ratio_check_params.h"

namespace kel {

/// Two images of one scene, whose ratio is `first` / `second`.
struct ImagePair {
  ImageView first;
  ImageView second;

  /// Both are there, and have one size.
  bool Complete() const { return !first.Empty() && first.GetSize() == second.GetSize(); }
};

struct RatioCheckInput {
  ImagePair raw;        ///< For the first stage; when one is missing, it takes the corrected pair.
  ImagePair corrected;  ///< For the second stage.
  /// The palm in the corrected images, at their size or smaller by a power of two. Without it there is no
  /// second stage.
  ImageView mask;
  int firstLevel = 0;  ///< The images' levels from the capture's header; 0 when unknown.
  int secondLevel = 0;
  double secondStageThreshold = 10.0;  ///< Percent of low ratios that the second stage tolerates.
  CheckLevel checkLevel = CheckLevel::kRatioOnly;
  bool scaleCurve = false;  ///< The first stage applies `RatioCurve::scale`.
};

/// Of the pixel ratios that a stage took; all 0 when there was none.
struct RatioStatistics {
  double mean = 0;
  double deviation = 0;
  int64_t count = 0;
};

struct OverRatio {
  double share = 0;  ///< Ratios that are too high, over those at or above the threshold.
  bool flagged = false;
};

/// What the check leaves in the module. `shareR`, `measureD` and `meanRatio` last until their stage runs
/// again; everything else describes the latest call.
struct RatioCheckResults {
  static constexpr size_t kTraceCapacity = 1000;

  CheckVerdict verdict = CheckVerdict::kUndecided;
  CheckVerdict stage1Verdict = CheckVerdict::kUndecided;
  CheckVerdict stage2Verdict = CheckVerdict::kUndecided;
  double shareR = -1;                     ///< First stage: the share of ratios at or above the threshold.
  double measureD = -1;                   ///< Second stage: the percentage of ratios at or below it.
  double meanRatio = 0;                   ///< First stage; the spectral check reads it.
  std::optional<RatioStatistics> stage1;  ///< None when the levels were too far apart to measure anything.
  std::optional<RatioStatistics> stage2;  ///< None also without a mask.
  std::optional<OverRatio> overRatio;     ///< Measured only at some check levels.
  CheckTrace trace{kTraceCapacity};
};

/// Passes or flags the capture when both stages agree. No verdict when a stage lacks its pair of images.
std::optional<CheckVerdict> CheckIntensityRatio(const RatioCheckInput& input, RatioCheckParams& params,
                                                RatioCheckResults& results);

/// Forgets the verdicts, the measures and the trace, but not the mean ratio.
void ResetRatioCheckResults(RatioCheckResults& results);

}  // namespace kel
