// Enrolment and its commands.
#include "identify/enrolment.h"

#include "api/command_argument.h"
#include "identify/sample_commands.h"
#include "module/failure.h"
#include "module/record_commands.h"
#include "zel_match.h"

using namespace kel;

namespace {

uint32_t RunEnrolmentCommand(ModuleRecord& module, int32_t command, CommandArgument first,
                             CommandArgument second, CommandArgument third) {
  switch (command) {
    case kZelEnrolMakeTemplates:
      CreateTemplateFromSamples(module, first, second, third);
      break;
    case kZelEnrolGetFirstSample:
    case kZelEnrolGetFirstSample2:
      GetFirstSample(module, first, second, third);
      break;
    case kZelEnrolResetEngine:
      return RestartEnrolTemplate(module);
    case kZelEnrolCompleteCapture:
      CreateTemplateFromProcessed(module, first, second);
      break;
    case kZelEnrolRejectCapture:
      RejectEnrollCapture(module, first, second);
      break;
    case kZelEnrolGetSampleState:
      return GetSampleValues(module, first);
    default:
      return kZelErrorArgument;
  }
  return kZelOk;
}

}  // namespace

uint32_t ZelMatch_CreateTemplate(ZelModule handle, const InputBIR* capture, const InputBIR* enrolment,
                                 BIRHandle* output) {
  return RunExport(handle, [&](ModuleRecord& module) { CreateTemplate(module, capture, enrolment, output); });
}

uint32_t ZelMatch_CreateTemplateSub(ZelModule handle, int32_t command, void* first, void* second,
                                    void* third) {
  return RunExport(handle, [&](ModuleRecord& module) {
    return RunEnrolmentCommand(module, command, CommandArgument(first), CommandArgument(second),
                               CommandArgument(third));
  });
}
