#pragma once

#include <optional>

#include "geometry/pose/silhouette/outline_profiles.h"

namespace kel {

/// The row from `firstRow` down in which an edge is most concave, as where the palm narrows into the wrist.
/// Nothing when it nowhere bends by 0.8° per pixel.
std::optional<int> FindStrongestBend(const OutlineProfile& profile, int firstRow);

}  // namespace kel
