// An index record is a template cut down to its format tag and its index page. Every index operation reads it
// like the template itself.
#pragma once

#include <span>

#include "base/bytes.h"
#include "base/error_record.h"
#include "index/index_result.h"
#include "template/page_list.h"

namespace kel {

/// The records of one to four templates; `kUnusable` when an index is not of `version`.
IndexResult<EngineVector<Bytes>> ExtractIndexRecords(std::span<const ByteView> streams, int version);

struct IndexRecords {
  EngineVector<Bytes> records;
  int version = 0;
};

/// The same for whichever version the first template has; `kInconsistent` when another differs.
IndexResult<IndexRecords> ExtractIndexRecordsSameVersion(std::span<const ByteView> streams);

/// The data of the first index extension: `kAbsent`, or `kDoesNotFit` at an extension without any data.
IndexResult<Bytes> ExtractIndexFromPageList(const PageList& pages);

/// The same after decoding; `kInvalidArgument` when that fails.
IndexResult<Bytes> ExtractIndexFromTemplate(ByteView stream, ErrorRecord& error);

}  // namespace kel
