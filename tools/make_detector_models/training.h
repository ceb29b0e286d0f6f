// Averages rendered hands into the templates and kernels of the stand-in models.
#pragma once

#include <array>
#include <vector>

#include "geometry/detector/detector_model.h"
#include "palm_renderer/vectors.h"

namespace kel::tools {

inline constexpr Size kSearchGrid{64, 48};

/// What the hands of one shape and side have in common.
struct LearntShape {
  std::array<palm::Point, kMaxPartCount> points;  ///< The parts' mean positions, in cells.

  /// Each part's mean appearance over all hands, and over those turned less and those turned more than the
  /// posture's own angle.
  std::array<Appearance, kMaxPartCount> overall;
  std::array<std::array<Appearance, kMaxPartCount>, kStoredKernelPairs> byTurn;
};

/// By shape, then side.
using LearntShapes = std::vector<std::array<LearntShape, kThumbSides.size()>>;

/// Learns from identities of 9000 and above, which no test uses.
LearntShapes LearnShapes();

}  // namespace kel::tools
