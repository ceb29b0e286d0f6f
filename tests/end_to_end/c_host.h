// What c_host.c, a host in C, offers the tests.
#pragma once

#include <stddef.h>

#include "zel_companion.h"
#include "zel_match.h"

ZEL_BEGIN_C

/// Opens a module on the settings, and begins and ends a verification run. Returns the first code that is not
/// `kZelOk`.
uint32_t RunEmptyVerificationFromC(const ModuleSettings* settings);

uint32_t MakeTemplateRecord(const uint8_t* templates, const int32_t* sizes, size_t count, BIRHandle* record);
uint32_t UnpackStoredTemplates(ZelModule module, const uint8_t* stored, size_t size, BIRHandle* record);
uint32_t UnpackStoredCompactTemplate(ZelModule module, const uint8_t* stored, size_t size, BIRHandle* record);

ZEL_END_C
