// Plain enrolment with the packing flag: every template in compact form B, all within one byte limit.
#pragma once

#include <span>

#include "base/bytes.h"
#include "module/records.h"

namespace kel {

/// Whether the samples can be packed within the limit, with room for the index pages that they will get.
bool PackedTemplatesFit(ModuleRecord& module, std::span<const ByteView> samples);

/// A record of the packed samples, each with its 1:N index where the settings ask for one. Refuses with
/// `kZelErrorProcessing` when they do not fit.
OwnedBIR MakePackedTemplates(ModuleRecord& module, std::span<const ByteView> samples);

}  // namespace kel
