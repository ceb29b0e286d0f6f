// Flags a distance image whose beam spots have too little edge texture for the palm's distance.
#pragma once

#include <optional>

#include "base/plane.h"
#include "checks/check_verdict.h"

namespace kel {

/// Energies are squared Sobel gradients; all ranges include their ends.
struct DiffRatioParams {
  int greyLow = 34;  ///< The grey range of the spots, within 0 to 255.
  int greyHigh = 255;
  int energyLow = 1156;  ///< The energies that count as texture.
  int energyHigh = 41616;
  int energyPeakMin = 10000;  ///< The least energy of a spot's rim.
  double slope = 0.003;       ///< The threshold is `slope` × distance + `offset`.
  double offset = 0.2;
  /// When both are nonzero, the image is taken to be `currentValue / referenceValue` times as bright as the
  /// one for which the lower limits were chosen.
  int referenceValue = 0;
  int currentValue = 1400;
};

struct DiffRatioResult {
  CheckVerdict verdict = CheckVerdict::kPass;
  double ratio = 0;  ///< Textured pixels over the pixels in the grey range.
  double threshold = 0;
};

/// Looks at the central 240 × 240 pixels; `distance` is in millimetres. No result for a smaller image, or for
/// a grey limit outside 0 to 255.
std::optional<DiffRatioResult> CheckCentreDiffRatio(ImageView image, double distance,
                                                    const DiffRatioParams& params = {});

}  // namespace kel
