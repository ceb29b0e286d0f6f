// Fingers held together leave no gap in the silhouette, only a dark seam.
#pragma once

#include <optional>

#include "geometry/pose/silhouette/straight_line.h"
#include "geometry/pose/silhouette/traced_hand.h"

namespace kel {

/// The lenient search takes a brighter seam in a wider window, but wants it longer.
enum class SeamSearch { kStrict, kLenient };

/// A seam from the top of the image down.
struct FingerSeam {
  int rowCount = 0;
  Vec2 bottom;              ///< Its column is −1 when the palm has no width in that row.
  double darkShare = 0;     ///< A tenth of the seam's width relative to the palm's, summed over its rows.
  bool convincing = false;  ///< It runs far enough between two fingers, and no open gap ends nearby.
};

/// Walks down the line of a valley slot while it stays dark. `valleyMap` is set on the gaps that belong to a
/// slot. Nothing when the line is level, the depth unknown, or the seam too short.
std::optional<FingerSeam> FollowFingerSeam(const TracedHand& hand, ImageView valleyMap, int slot,
                                           const StraightLine& line, SeamSearch search);

}  // namespace kel
