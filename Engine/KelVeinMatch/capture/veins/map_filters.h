// The filters that clean the 8-bit line map after the top-hat.
#pragma once

#include "base/plane.h"

namespace kel {

/// Erodes a mask by a square of side 2 · (`size` / 2) + 1. What lies beyond the border counts as clear.
Image ErodeSquare(ImageView mask, int size);

struct PercentileThreshold {
  double factor = 0.92;    ///< The threshold as a share of the percentile's value.
  double fraction = 0.65;  ///< The percentile, of the values 1 to 254.
  int erosionSize = 15;    ///< Keeps the strong response of the hand's edge out of the statistics.
};

/// Zeroes all values below a threshold taken from the values inside the eroded mask, or from the whole map
/// when the mask is an empty view.
Image ThresholdByPercentile(ImageView map, ImageView mask, const PercentileThreshold& options = {});

/// Smooths with the weights 1, 2, 1 in both directions. Samples outside the map count as 0.
Image SmoothBinomial3(ImageView map);

/// Eight times each sample minus its eight neighbours, clamped to 0..255. Samples outside the map count as 0.
Image SharpenCentre3(ImageView map);

}  // namespace kel
