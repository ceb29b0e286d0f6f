// Finds bright spots on a circle around the image centre, such as reflections of the sensor's lamps.
#pragma once

#include <optional>

#include "base/plane.h"
#include "checks/check_trace.h"
#include "checks/check_verdict.h"

namespace kel {

/// Lengths and areas are in pixels.
struct RingCheckParams {
  int greyThreshold = 240;  ///< Pixels at or above it are bright.
  /// Of the annulus searched; also the smallest circle, and the farthest its centre may be from the image's.
  int innerRadius = 30;
  int outerRadius = 180;          ///< Of the annulus searched; also the largest circle.
  int maxValidLabels = 15;        ///< More spots flag the capture; below 1, any number will do.
  int minLabelArea = 20;          ///< Smaller spots are ignored; negative for no limit.
  int maxLabelArea = 1000;        ///< Larger spots are ignored; negative for no limit.
  int radiusTolerance = 50;       ///< How far from a circle a spot may lie and still count for it.
  int minOccupiedDirections = 3;  ///< Spots in this many of eight directions flag the capture.
};

struct RingCheckResult {
  CheckVerdict verdict = CheckVerdict::kPass;
  int validLabels = 0;         ///< Spots of a plausible size.
  int circles = 0;             ///< Circles through three of them, at most 4096.
  int occupiedDirections = 0;  ///< Of the best circle, 0 to 8.
  CheckTrace trace;
};

/// No result without an image, or when the inner radius exceeds the outer one.
std::optional<RingCheckResult> CheckRingLabels(ImageView image, const RingCheckParams& params);

}  // namespace kel
