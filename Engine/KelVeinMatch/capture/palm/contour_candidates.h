// Proposes where the palm's outline may cross each direction, and what each proposal costs.
#pragma once

#include <span>

#include "capture/palm/contour_path.h"
#include "capture/palm/edge_points.h"
#include "capture/palm/hand_segmentation.h"
#include "capture/palm/palm_ellipse.h"

namespace kel {

/// Candidates lie on the hand, where the live edge points cluster and at fixed radii near the ellipse. They
/// are cheap where they have edge points and a grey-level step, and no edge points further in.
ContourCandidates BuildContourCandidates(const SegmentedHand& hand, const PalmEllipse& ellipse,
                                         std::span<const PalmEdgePoint> edgePoints);

}  // namespace kel
