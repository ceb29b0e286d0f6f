#pragma once

#include "base/plane.h"
#include "capture/veins/line_field.h"
#include "imaging/segment_list.h"

namespace kel {

/// Removes the lines that the hand's own edge causes. With q the rounded `scale`, every line within 2q of the
/// outside of `mask` goes, none beyond 6q, and in between those that run along the nearest of the `outlines`.
/// The mask has the size of the field.
void SuppressOutlineLines(LineField& field, ImageView mask, const SegmentList& outlines, double scale);

}  // namespace kel
