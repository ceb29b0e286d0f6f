// Tests whether the light is spread evenly around the image centre.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"

namespace kel {

struct SectorCheckParams {
  double spreadThreshold = 10.0;  ///< A larger spread is lopsided.
  double minMean = 1.0;           ///< A darker image has no spread.
};

enum class SectorBalance { kBalanced = 0, kLopsided = 1 };

/// Cuts an image of at least 2 × 4 into eight triangles around its centre. The spread is the range of the
/// mean brightness of neighbouring pairs, relative to the square root of the overall mean. Saturated pixels
/// count as black.
double CalcSectorSpread(ImageView image, const SectorCheckParams& params);

/// Compares the spread with the threshold. Code 2 for an image below 2 × 4.
std::optional<SectorBalance> CheckSectorBalance(ImageView image, const SectorCheckParams& params,
                                                ErrorRecord& error);

}  // namespace kel
