// The two sides of the palm as straight lines, and the axis between them.
#pragma once

#include <optional>
#include <span>

#include "geometry/pose/silhouette/outline_profiles.h"
#include "geometry/pose/silhouette/straight_line.h"

namespace kel {

/// A cut through the palm at right angles to its axis.
struct PalmCrossing {
  Vec2 nearEnd;
  double width = 0;
};

struct PalmEdgeLines {
  StraightLine nearLine;
  StraightLine farLine;
  StraightLine axis;  ///< Points towards the fingers.

  /// The cut through a point; of width 0 when it misses an edge line.
  PalmCrossing CrossAt(Vec2 point) const;
};

/// Lays a line along the straightest part of the near outline and of the far edge. Nothing when one has none.
std::optional<PalmEdgeLines> FitPalmEdgeLines(const HandOutline& outline, std::span<const HandGap> upperGaps);

}  // namespace kel
