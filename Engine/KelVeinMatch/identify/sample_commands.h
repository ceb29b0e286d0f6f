// The commands that read and package the samples of an enrolment. They take the host's pointers as they come;
// zel_commands.h describes them.
#pragma once

#include <cstdint>

#include "module/module_record.h"

namespace kel {

/// `kZelEnrolMakeTemplates`
void CreateTemplateFromSamples(ModuleRecord& module, BIR* samples, BIR** templates, BIR** descriptors);

/// `kZelEnrolGetFirstSample`
void GetFirstSample(ModuleRecord& module, BIR* record, uint32_t* size, const uint8_t** bytes);

/// `kZelEnrolGetSampleState`; returns `kZelOk` or `kZelErrorProcessing`, which is not traced.
uint32_t GetSampleValues(ModuleRecord& module, uint32_t* state);

}  // namespace kel
