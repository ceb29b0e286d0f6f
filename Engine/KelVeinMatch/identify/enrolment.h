// Enrolment, capture by capture: rating a capture, then taking the template that it completes or throwing it
// away.
#pragma once

#include "module/module_record.h"

namespace kel {

/// `ZelMatch_CreateTemplate`.
void CreateTemplate(ModuleRecord& module, const InputBIR* captureInput, const InputBIR* enrolmentInput,
                    BIRHandle* output);

/// `kZelEnrolCompleteCapture`
void CreateTemplateFromProcessed(ModuleRecord& module, const InputBIR* captureInput,
                                 const InputBIR* enrolmentInput);

/// `kZelEnrolRejectCapture`
void RejectEnrollCapture(ModuleRecord& module, const InputBIR* captureInput, const InputBIR* enrolmentInput);

}  // namespace kel
