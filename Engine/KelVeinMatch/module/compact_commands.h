// The commands that serve hosts with compact templates: unpacking them, and the descriptors that an IC card
// compares. They take the host's pointers as they come; zel_commands.h describes them.
#pragma once

#include <cstdint>

#include "module/module_record.h"

namespace kel {

/// `kZelCommandMakeDescriptors`
void StoreMatchedIndexDescriptors(ModuleRecord& module, int32_t* length, uint8_t* density);

/// `kZelCommandGetDescriptorWeights`
void GetStoredIndexDescriptors(ModuleRecord& module, int32_t* size, uint8_t* weights);

/// `kZelCommandUnpackCompact`; returns `kZelOk` or `ZEL_UNPACK_FAILED`, which is not traced.
uint32_t UnpackCompactCommand(ModuleRecord& module, int32_t size, const uint8_t* stored,
                              ZelUnpackBuffer* output);

/// `kZelCommandUnpackBatch`
void UnpackTemplateBatch(ModuleRecord& module, ZelUnpackBatch* batch);

}  // namespace kel
