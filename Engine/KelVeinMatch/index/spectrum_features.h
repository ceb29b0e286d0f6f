// How the power of a vein image is spread over frequencies and directions. Neither depends on where the veins
// lie in the image.
#pragma once

#include <array>
#include <cstdint>

#include "base/plane.h"
#include "index/index_result.h"
#include "template/feature_set.h"

namespace kel {

struct SpectrumFeatures {
  /// The power at radius 1 to 32, in 1/10000 of that at radius 1 to 127.
  std::array<uint16_t, 32> rings{};
  /// The power within radius 64 by direction, in steps of 15° and in 1/1000 of their sum.
  std::array<uint16_t, 12> wedges{};
};

/// The features of a mask centred on a grid of 256 × 256; `kInvalidArgument` unless its sides are 2 to 256.
IndexResult<SpectrumFeatures> CalcSpectrumFeatures(ImageView veins);

/// The features of a template's vein image.
IndexResult<SpectrumFeatures> CalcSpectrumFeatures(const FeatureSet& features);

}  // namespace kel
