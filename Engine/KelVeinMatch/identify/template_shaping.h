// The form in which an enrolment's samples are stored, by enrolment mode and packing flag.
#pragma once

#include <source_location>
#include <span>

#include "base/bytes.h"
#include "module/records.h"

namespace kel {

/// Refuses with `kZelErrorProcessing`, before it starts, a compact enrolment of fewer than two templates: a
/// compact template of one sample is as large at every try, and some samples are too large for the card as
/// they are.
void RequireShapeableEnrolment(const ModuleRecord& module, TraceLine line = std::source_location::current());

/// Whether these samples, best first, can be brought within the size limits of the stored form.
bool TemplatesFit(ModuleRecord& module, std::span<const ByteView> samples);

struct TemplateRecords {
  OwnedBIR templates;
  OwnedBIR descriptors;  ///< Only compact enrolment makes them.
};

/// The samples in their stored form.
TemplateRecords ShapeTemplates(ModuleRecord& module, std::span<const ByteView> samples);

}  // namespace kel
