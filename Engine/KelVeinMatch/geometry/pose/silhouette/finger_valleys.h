// The three valleys between the fingers. Slot 0 lies next to the near edge, slot 2 next to the far one.
#pragma once

#include <array>
#include <optional>

#include "geometry/pose/hand_pose_context.h"
#include "geometry/pose/silhouette/traced_hand.h"

namespace kel {

/// The left and the right end of a valley's floor. They coincide where the fingers touch.
using ValleyCorners = std::array<Vec2, 2>;

struct FingerValleys {
  std::array<std::optional<ValleyCorners>, kZelFingerValleyCount> corners;
  ValleySummary summary;  ///< A flag of 1 marks a valley that was found as a seam.
};

/// Sorts the upper gaps into the slots, and looks for a seam where a slot has no gap that is wide and long.
FingerValleys FindFingerValleys(const TracedHand& hand);

}  // namespace kel
