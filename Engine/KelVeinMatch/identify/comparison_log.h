// What verification and identification write into the logs. Nothing here fails. For the caller's thread, and
// a module with an engine.
#pragma once

#include <cstddef>

#include "base/bytes.h"
#include "module/module_record.h"

namespace kel {

/// The `MatchLog` in the layout of a comparison.
inline ComparisonLog& ComparisonLogOf(ModuleRecord& module) { return module.logs.match.comparison; }

/// Marks the run as one that has matched, and clears the result words.
void LogComparisonStart(ModuleRecord& module);

/// Describes the probe's template.
void LogProbe(ModuleRecord& module, ByteView probe);

/// Logs the format tags and the flag words of both templates, as far as they can be read.
void GetTemplatePairHeader(ModuleRecord& module, ByteView enrolled, ByteView probe);

/// Describes the first templates of a record, each in its slot.
void LogTemplateSlots(ModuleRecord& module, const BIRView& enrolled);

/// `GetTemplatePairHeader`, and the record's templates; in compact enrolment, its first fills all slots.
void LogEnrolledRecord(ModuleRecord& module, const BIRView& enrolled, ByteView probe);

/// Logs the score of a template, if it is one of the first three.
void LogTemplateScore(ModuleRecord& module, size_t index, double score);

/// Whether a record is a compact enrolment: all its captures in one template.
bool IsCompactRecord(const ModuleRecord& module, const BIRView& enrolled);

/// After a comparison with a compact record: logs the scores of the captures within its template.
void LogCompactScores(ModuleRecord& module);

}  // namespace kel
