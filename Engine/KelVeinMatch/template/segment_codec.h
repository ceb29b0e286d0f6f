// Polylines stored as a first point and 4-bit coordinate differences.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "base/byte_stream.h"
#include "base/outcome.h"
#include "imaging/segment_list.h"

namespace kel {

/// Neither form stores the list's `dnum`.
enum class ListForm {
  kLong,
  kShort,  ///< Without the offset (reads as 0) and the segments' values (read as 255).
};

/// Writes a count as bytes that add up to it; every byte but the last is 255.
void WriteContinuedCount(ByteWriter& out, size_t count);

/// Code 4 when the data ends inside the count.
std::optional<size_t> ReadContinuedCount(ByteReader& in, ErrorRecord& error);

/// The byte string of one segment; empty when it has no points.
Bytes EncodePointDeltas(std::span<const Point> points);

/// Code 2 for fewer than two bytes, 259 for a coordinate outside 0 to 255, 4 beyond 32768 points.
std::optional<EngineVector<Point>> DecodePointDeltas(ByteView bytes, ErrorRecord& error);

/// Code 259 for more than 65535 segments.
Status WriteSegmentList(ByteWriter& out, ListForm form, const SegmentList& list, ErrorRecord& error);

/// Gives nothing when the data ends in the header or at a value byte; code 4 when it ends inside a segment's
/// byte length or point bytes.
Outcome<SegmentList> ReadSegmentList(ByteReader& in, ListForm form, ErrorRecord& error);

}  // namespace kel
