// Draws the palm's outline around its ellipse and fills it.
#pragma once

#include <span>

#include "base/error_record.h"
#include "base/plane.h"
#include "capture/palm/contour_path.h"
#include "capture/palm/edge_points.h"
#include "capture/palm/hand_segmentation.h"
#include "capture/palm/palm_ellipse.h"

namespace kel {

/// The palm mask, of the size of the hand's masks.
Image TracePalmContour(const SegmentedHand& hand, const PalmEllipse& ellipse,
                       std::span<const PalmEdgePoint> edgePoints, ErrorRecord& error);

/// The mask of the pixels within the elliptic `radii`, which are interpolated between the directions.
Image RasterisePalmContour(Size size, const PalmEllipse& ellipse, const ContourRadii& radii);

}  // namespace kel
