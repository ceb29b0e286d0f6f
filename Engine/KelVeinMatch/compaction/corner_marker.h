// The mask page of compact form A, which only names the image corner that the region lies in.
#pragma once

#include "base/byte_stream.h"
#include "imaging/segment_list.h"

namespace kel {

/// Writes the marker for the body of a plain mask page. False without a polygon, or for a size over 255.
bool PackCornerMarker(ByteReader& in, ByteWriter& out);

/// Writes the body of a plain mask page: a rectangle of a tenth of the image, in the marker's corner.
bool RestoreCornerMask(SegmentForm attr, ListSize size, ByteReader& in, ByteWriter& out);

}  // namespace kel
