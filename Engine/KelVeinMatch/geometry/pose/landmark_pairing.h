// Chooses for each landmark of the posed model the image point that it should fall on.
#pragma once

#include <optional>

#include "base/small_matrix.h"
#include "geometry/pose/landmarks.h"

namespace kel {

/// The weighted distance in reduced pixels within which a wrist landmark is paired, unless it is in doubt.
inline constexpr double kWideWristGate = 20;

/// What the refinement of a fit may change about the pairing.
struct PairingRules {
  double nearWristGate = kWideWristGate;
  double farWristGate = kWideWristGate;
  bool stressEdges = false;  ///< Gives the near wrist and the two points of the far edge full weight.
};

struct LandmarkPair {
  Vec2 image;
  Vec2 weight;  ///< Of a miss along x and along y.
};

/// The candidate nearest to where the model puts `landmark`, by the weighted distance; the first of equals.
/// Nothing when there is none within the landmark's gate.
std::optional<LandmarkPair> PairLandmark(int landmark, Vec2 projected, const LandmarkCandidates& candidates,
                                         const PairingRules& rules);

}  // namespace kel
