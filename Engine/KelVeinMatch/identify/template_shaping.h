// The form in which an enrolment's samples are stored, by enrolment mode and packing flag.
#pragma once

#include <span>

#include "base/bytes.h"
#include "module/records.h"

namespace kel {

/// Whether these samples, best first, can be brought within the size limits of the stored form.
bool TemplatesFit(ModuleRecord& module, std::span<const ByteView> samples);

struct TemplateRecords {
  OwnedBIR templates;
  OwnedBIR descriptors;  ///< Only compact enrolment makes them.
};

/// The samples in their stored form.
TemplateRecords ShapeTemplates(ModuleRecord& module, std::span<const ByteView> samples);

}  // namespace kel
