// Vein lines stored as a difference against the template's first vein page, the reference.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

#include "base/byte_stream.h"
#include "base/outcome.h"
#include "imaging/segment_list.h"
#include "template/stream_format.h"

namespace kel {

struct Variant {
  SegmentList lines;               ///< The polylines that the reference does not explain, in its frame.
  EngineVector<uint16_t> deleted;  ///< The reference segments that this capture lacks, ascending.

  friend bool operator==(const Variant&, const Variant&) = default;
};

/// The count, then the gaps between the indices; code 259 unless they ascend.
Status WriteDeletedList(ByteWriter& out, std::span<const uint16_t> deleted, ErrorRecord& error);

/// Code 259 for an index beyond 65535.
Outcome<EngineVector<uint16_t>> ReadDeletedList(ByteReader& in, ErrorRecord& error);

/// Always writes the lines in the short form.
Status WriteVariant(ByteWriter& out, const Variant& variant, ErrorRecord& error);

/// The stream's tag tells which form the lines have. Gives nothing when the data ends early.
Outcome<Variant> ReadVariant(ByteReader& in, FormatTag tag, ErrorRecord& error);

void DumpVariant(std::FILE& out, const Variant& variant);

/// The variant's own lines made dense, then the segments of `reference` (null: none) that it retains.
std::optional<SegmentList> DecodeDiffPage(const Variant& variant, const SegmentList* reference,
                                          ErrorRecord& error);

}  // namespace kel
