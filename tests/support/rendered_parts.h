// Where the detector's parts lie on a rendered hand: what its stand-in models learn, and are tested against.
#pragma once

#include <array>

#include "geometry/detector/hand_parts.h"
#include "palm_renderer/renderer.h"

namespace kel::test {

/// Pixels to a cell of the search grid.
inline constexpr double kPixelsPerCell = 10;

/// The parts in cells of the search grid; cell (i, j) reaches from (i, j) to (i + 1, j + 1).
///
/// The renderer cannot close its fingers, so a spacing only says how far to either side of a gap's bottom its
/// flanks are taken.
inline std::array<palm::Point, kMaxPartCount> TrueParts(const palm::Palm& hand, const palm::Shot& shot,
                                                        FingerSpacing spacing) {
  // All in millimetres on the palm.
  constexpr std::array<double, kFingerSpacings.size()> kFlankOffsets{5, 0, 3};
  constexpr double kEdgeBelowGaps = 12;
  constexpr double kStep = 0.1;

  const palm::Landmarks truth = hand.FindLandmarks();
  const double thumbwards = truth.thumbGap.x < 0 ? -1 : 1;
  const auto edge = [&](double direction, double y) {
    palm::Point point{0, y};
    while (hand.SignedDistance(point) < 0) point.x += direction * kStep;
    return point;
  };

  std::array<palm::Point, kMaxPartCount> parts;
  parts[kThumbGapBottom] = truth.thumbGap;
  const palm::Point flank{thumbwards * kFlankOffsets[static_cast<size_t>(spacing)], 0};
  for (size_t gap = 0; gap < truth.fingerGaps.size(); ++gap) {
    parts[kFirstGapNear + 2 * gap] = truth.fingerGaps[gap] + flank;
    parts[kFirstGapFar + 2 * gap] = truth.fingerGaps[gap] - flank;
  }
  parts[kIndexEdge] = edge(thumbwards, truth.indexEdge.y + kEdgeBelowGaps);
  parts[kNearEdge] = edge(thumbwards, -18);
  parts[kThumbBase] = edge(thumbwards, 31);
  parts[kNearHeel] = edge(thumbwards, 44);
  parts[kNearWrist] = edge(thumbwards, 56);
  parts[kLittleEdge] = edge(-thumbwards, truth.littleEdge.y + kEdgeBelowGaps);
  parts[kFarSideUpper] = edge(-thumbwards, 0);
  parts[kFarSideLower] = edge(-thumbwards, 28);
  parts[kFarHeel] = edge(-thumbwards, 46);
  parts[kFarWrist] = edge(-thumbwards, 56);

  for (palm::Point& part : parts) {
    part = (1 / kPixelsPerCell) * (palm::Project(part, shot) + palm::Point{0.5, 0.5});
  }
  return parts;
}

}  // namespace kel::test
