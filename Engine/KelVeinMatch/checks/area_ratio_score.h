// How uneven the brightness ratio of two images of one scene is, where that ratio is plausible for skin.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"

namespace kel {

struct AreaRatioParams {
  int decimation = 2;  ///< Side of the blocks whose means are compared.
  int greyLow = 20;    ///< Both means must be above it...
  int greyHigh = 240;  ///< ...and below this.
  /// The plausible ratios run from `ratioLow / ratioFactor` to just under `ratioHigh / ratioFactor`.
  int ratioFactor = 10;
  int ratioLow = 11;
  int ratioHigh = 15;
  int closingPasses = 3;
  double failureScore = 9999.0;  ///< Carried with the settings; nothing reads it.
  double scoreThreshold = 64.0;  ///< Percent; the centre-score check flags a score above it.
  int textureThreshold = 0;      ///< Texture values above it count.
};

/// The percentage of textured pixels in the largest region of plausible ratios `a` / `b`; 0 without one.
/// Code 2 for images of different sizes or less than three blocks a side, an empty band of ratios, or a
/// negative number of passes.
std::optional<double> CalcAreaRatioScore(ImageView a, ImageView b, const AreaRatioParams& params,
                                         ErrorRecord& error);

}  // namespace kel
