// Records that are serialised field by field. Each has one table of its fields, which the writer, the reader
// and the dump all walk. `Record` is `SegmentList` or one of the pages of structure_pages.h.
#pragma once

#include <cstdio>
#include <optional>

#include "base/byte_stream.h"
#include "base/error_record.h"

namespace kel {

/// Code 259 when an array has more entries than its stored count can say.
template <typename Record>
Status WriteStruct(ByteWriter& out, const Record& record, ErrorRecord& error);

/// Empty when the data ends early. Derived fields stay empty.
template <typename Record>
std::optional<Record> ReadStruct(ByteReader& in, ErrorRecord& error);

/// A text dump, one line per field or array entry.
template <typename Record>
void DumpStruct(std::FILE& out, const Record& record);

}  // namespace kel
