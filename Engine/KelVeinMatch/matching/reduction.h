// Bringing a template entry to a coarser grid, for a `coordScale` above 1. The factor must be positive.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "imaging/segment_list.h"

namespace kel {

/// The smallest nonzero value of every whole `factor` × `factor` block, so that marks survive, with the holes
/// filled. With factor 1 the raster stays as it is, holes included.
std::optional<Image> ReduceRaster(Image raster, int factor, ErrorRecord& error);

/// The dense lines in the coordinates of that raster; steps within one block vanish.
SegmentList ReduceLines(SegmentList lines, int factor);

}  // namespace kel
