// A thumb that lies against the hand leaves a short gap, which goes on as a dark line.
#pragma once

#include <optional>

#include "geometry/pose/pose_verdict.h"
#include "geometry/pose/silhouette/hand_silhouette.h"

namespace kel {

struct Crease {
  HandClass handClass = HandClass::kOrdinary;
  Vec2 end;  ///< Its lowest point; only with a crease.

  bool Found() const { return handClass != HandClass::kOrdinary; }
};

/// Follows the inner side of a short gap down into the hand, which is `depth` millimetres away. A crease that
/// stays on the hand is appended to the gap. Nothing when the gap has no direction to follow.
std::optional<Crease> TestCrease(const HandSilhouette& silhouette, double depth, HandGap& gap);

}  // namespace kel
