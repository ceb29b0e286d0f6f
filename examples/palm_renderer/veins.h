#pragma once

#include <cstdint>
#include <vector>

#include "palm_renderer/hand_shape.h"
#include "palm_renderer/vectors.h"

namespace palm {

/// A point of a vein's centre line, in palm millimetres.
struct VeinPoint {
  Point centre;
  double width = 0;  ///< Millimetres, at half depth.
  double depth = 0;  ///< Grey levels.
};

/// One unbranched vein, a point every 1.5 mm.
using Vein = std::vector<VeinPoint>;

/// Grows the vein network of one person: trunks from the wrist, their branches, then cross-links through
/// whatever skin is left bare. Veins are 1.2 to 4.5 mm wide and 5 to 15 grey levels deep.
std::vector<Vein> GrowVeins(uint64_t identity, const HandShape& shape);

}  // namespace palm
