// Computes the index of a template and appends it.
#pragma once

#include <span>

#include "base/bytes.h"
#include "base/error_record.h"
#include "index/index_result.h"

namespace kel {

/// The serialised features of a template. Index types 2 and 3 give that version, any other version 1.
/// `error` receives only what the template decoder records.
IndexResult<Bytes> BuildTemplateIndexFeatures(ByteView stream, int indexType, ErrorRecord& error);

/// A copy of the template followed by its index page.
IndexResult<Bytes> AppendIndexToTemplate(ByteView stream, int indexType, ErrorRecord& error);

/// The same for one or more templates: all of them, or the first failure.
IndexResult<EngineVector<Bytes>> AppendIndexToTemplates(std::span<const ByteView> streams, int indexType,
                                                        ErrorRecord& error);

}  // namespace kel
