// Decides after each capture whether the next one should be lit more, less or the same.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"

namespace kel {

struct ExposureParams {
  int targetLow = 80;         ///< Grey level that the median should reach.
  int targetHigh = 240;       ///< Grey level that the brightest share may reach; also the saturation level.
  double medianShare = 0.5;   ///< Share of the pixels that defines the lower level bound.
  double brightShare = 0.06;  ///< Share of the pixels that defines the upper level bound.
  int levelOffset = 7;        ///< Brightness is taken as proportional to level + offset.
  int minLevel = 5;
  int maxLevel = 60;
  int step = 5;   ///< The smallest change of level that is made.
  int tries = 3;  ///< Limit of the try counter.
};

enum class ExposureDirection { kNone = -1, kKept = 0, kRaised = 1, kLowered = 2 };

/// Which pixels of a capture are judged.
enum class ExposureSampling {
  kCentralHalf = -1,         ///< The middle half of the width and of the height.
  kCentreWindow = 0,         ///< The central 120 × 120 pixels, or as many of them as the image has.
  kAfterSaturationDrop = 1,  ///< None: the level was just lowered for a saturated centre.
};

/// What the control remembers between the captures of one sequence. Assign `{}` to start a new sequence.
struct ExposureState {
  ExposureDirection lastDirection = ExposureDirection::kNone;
  int lastLevel = -1;
  int tryCount = 0;  ///< Grows while the level moves, so that each further move must be larger.
  ExposureSampling sampling = ExposureSampling::kCentreWindow;

  friend bool operator==(const ExposureState&, const ExposureState&) = default;
};

/// The answer of `AdjustExposureLevel` when the level should stay.
inline constexpr int kKeepExposureLevel = 0;

/// Code 2 for parameters outside their ranges.
Status ValidateExposureParams(const ExposureParams& params, ErrorRecord& error);

/// The level for the next capture, or `kKeepExposureLevel`, given an image taken at `level`. Code 2 for an
/// image below 2 × 2, a level below 1, or a level outside the range of `params` after the first try.
std::optional<int> AdjustExposureLevel(ImageView image, int level, const ExposureParams& params,
                                       ExposureState& state, ErrorRecord& error);

}  // namespace kel
