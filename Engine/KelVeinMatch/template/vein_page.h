// The page that holds the vein lines of one capture.
#pragma once

#include <cstdio>
#include <variant>

#include "base/byte_stream.h"
#include "base/outcome.h"
#include "imaging/segment_list.h"
#include "template/chain_code.h"
#include "template/stream_format.h"
#include "template/variant.h"

namespace kel {

/// No separate representation: the page's lines are stored as they are.
struct PlainLines {};

/// The lines simplified to polylines.
struct VectorLines {
  SegmentList polylines;
};

using VeinRepresentation = std::variant<PlainLines, ChainCode, OldChainCode, VectorLines, Variant>;

struct VeinPage {
  SegmentList lines;          ///< What the library works on; dense once decoded.
  VeinRepresentation stored;  ///< What was read, or what will be written.

  VeinKind Kind() const;
};

/// Replaces the representation by one of `kind` made from the lines alone: a variant gets no reference.
/// `tolerance` (pixels) applies to the two polyline kinds.
Status BuildVeinPage(VeinKind kind, double tolerance, VeinPage& page, ErrorRecord& error);

/// Rebuilds the lines from the representation. Only a variant reads `reference` (null: none).
Status RestoreVeinPageSegments(const SegmentList* reference, VeinPage& page, ErrorRecord& error);

/// Writes the body of the page's kind.
Status WriteVeinPage(ByteWriter& out, const VeinPage& page, ErrorRecord& error);

/// Reads a body of `kind` without restoring the lines. Gives nothing when the data ends early.
Outcome<VeinPage> ReadVeinPage(ByteReader& in, VeinKind kind, FormatTag tag, ErrorRecord& error);

void DumpVeinPage(std::FILE& out, const VeinPage& page);

}  // namespace kel
