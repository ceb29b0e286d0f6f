// Choosing an enrolment's templates: every sample is matched against every other, and those that agree best
// are kept.
#pragma once

#include "base/bytes.h"
#include "module/module_record.h"

namespace kel {

/// Adds a sample to the enrolment record unless it disagrees with the record's first one, then finishes the
/// record if enough samples agree. A sample that the record has no room for is `kZelErrorProcessing`.
void AdmitSample(ModuleRecord& module, BIRView& record, ByteView sample);

/// Counts the blocks whose ranking score qualifies. When there are enough, the record keeps the best of them,
/// best first; if those are too large to be stored it drops the qualified blocks, but never its first one,
/// and counts fewer selected than it keeps.
void SelectEnrollTemplates(ModuleRecord& module, BIRView& record);

}  // namespace kel
