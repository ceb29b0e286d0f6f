// The line through the roots of the fingers, above which the blob check looks for lines.
#pragma once

#include <array>
#include <cstdint>

#include "base/plane.h"
#include "geometry/correction/cell_position_table.h"
#include "geometry/detector/hand_parts.h"

namespace kel {

/// For each column of `kCellGrid`, the last row that belongs to the fingers; 0 beside the hand.
using FingerBoundary = std::array<int32_t, kCellGrid.width>;

/// Joins the parts from the index finger's edge to the little finger's. All zero unless every one of them
/// was found, and 13 parts in all.
FingerBoundary TraceFingerBoundary(const FoundParts& landmarks);

/// A mask of what lies above the boundary, keeping about eight of its own rows clear of it.
Image RenderFingerMask(const FingerBoundary& boundary, Size size);

}  // namespace kel
