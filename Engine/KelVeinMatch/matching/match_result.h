// What a comparison finds: a distance, and the pose under which it was measured.
#pragma once

#include <array>
#include <limits>
#include <optional>

#include "imaging/segment_list.h"
#include "matching/radial_warp.h"
#include "matching/region_grid.h"
#include "matching/transform.h"

namespace kel {

/// The distance of a pair that was too far apart to be worth scoring.
inline constexpr double kUnscoredDistance = std::numeric_limits<double>::max();

/// The distance that a pair must beat unless the parameters say otherwise.
inline constexpr double kDefaultInitialDistance = 0.3;

/// The windows of the two records' region grids in which the distances were measured.
struct WindowCells {
  GridCell first;        ///< Of the pair distance, on the first record.
  GridCell second;       ///< Of the pair distance, on the second record.
  GridCell firstScore;   ///< Of the final score, on the first record.
  GridCell secondScore;  ///< Of the final score, on the second record.
};

/// The rotation (radians) and axis scales that a transform was composed of.
struct Pose {
  double angle = 0;
  double scaleX = 1;
  double scaleY = 1;
};

/// One way of laying the second record onto the first.
struct PoseHypothesis {
  int hypothesisIndex = -1;  ///< The position at which it entered its list; -1 outside a list.
  Pose pose;
  MatchTransform transform = kIdentityTransform;
  double distance = kDefaultInitialDistance;  ///< Smaller is closer; a perfect match is slightly negative.
  WindowCells windowCells;
  std::optional<DisplacementField> displacementField;  ///< Kept by the hypothesis and key-point matchers.
};

/// The best hypothesis over all pairs of two record arrays, and the pair that gave it.
struct MatchResult : PoseHypothesis {
  int scale = 1;        ///< The `coordScale` of the parameters.
  int firstIndex = -1;  ///< -1 while no pair has beaten the initial distance.
  int secondIndex = -1;
  /// The distances of the first three pairs, the second array's index running fastest.
  std::array<double, 3> pairDistances = {kDefaultInitialDistance, kDefaultInitialDistance,
                                         kDefaultInitialDistance};
  ListSize firstSize;  ///< The image sizes of the best pair.
  ListSize secondSize;
  std::optional<WarpPair> warp;  ///< Present when the key-point stage gave the best distance.
};

}  // namespace kel
