// The commands of `ZelMatch_ProcessSub`.
#include "api/command_argument.h"
#include "identify/candidate_list.h"
#include "module/check_commands.h"
#include "module/compact_commands.h"
#include "module/failure.h"
#include "module/record_commands.h"
#include "zel_match.h"

using namespace kel;

namespace {

uint32_t RunCommand(ModuleRecord& module, int32_t command, CommandArgument first, CommandArgument second,
                    CommandArgument third) {
  const auto result = [&]() -> int32_t& { return RequireArgument<int32_t>(module, second); };
  switch (command) {
    case kZelCommandReservedA:
    case kZelCommandReservedB:
      break;
    case kZelCommandReleaseResults:
      FreeCandidateList(first, second.AsInteger());
      break;
    case kZelCommandDeliverLogs:
      module.logs.DeliverLogs(module.host);
      break;
    case kZelCommandMakeDescriptors:
      StoreMatchedIndexDescriptors(module, first, second);
      break;
    case kZelCommandGetDescriptorWeights:
      GetStoredIndexDescriptors(module, first, second);
      break;
    case kZelCommandUnpackCompact:
      return UnpackCompactCommand(module, first.AsInteger(), second, third);
    case kZelCommandUnpackBatch:
      UnpackTemplateBatch(module, first);
      break;
    case kZelCommandRearmRecord:
      RejectCaptureCommand(module, first);
      break;
    case kZelCommandReleaseRawCaptures:
      ReleaseBlockListCommand(module, first);
      break;
    case kZelCommandEmptyRecord:
      DropBIRWorkRecord(module, first);
      break;
    case kZelCommandReleaseRecord:
      ReleaseRecordCommand(module, first, second);
      break;
    case kZelCommandPackTemplate:
      PackTemplateCommand(module, first, second, third);
      break;
    case kZelCommandCheckCapture:
      CheckRecordCapture(module, first, result());
      break;
    case kZelCommandPrepareChecks:
      PrepareCaptureCheck(module, first, result());
      break;
    case kZelCommandCheckIntensityRatio:
      CheckBIRIntensityRatio(module, first, result());
      break;
    case kZelCommandCheckHasImagePair:
      CheckBIRHasImagePair(module, first, result());
      break;
    case kZelCommandCheckQuality:
      CheckCaptureQuality(module, first, result());
      break;
    case kZelCommandRunAllChecks:
      RunAllCaptureChecks(module, first, result());
      break;
    case kZelCommandCheckImageDifference:
      CheckImageDifference(module, first, result());
      break;
    default:
      return kZelErrorArgument;
  }
  return kZelOk;
}

}  // namespace

uint32_t ZelMatch_ProcessSub(ZelModule handle, int32_t command, void* first, void* second, void* third) {
  // These two may come from another thread while the module is in use, so they touch nothing else of it.
  if (command == kZelCommandRequestAbort || command == kZelCommandClearAbort) {
    ModuleRecord* module = ModuleOf(handle);
    if (module == nullptr) return kZelErrorNoModule;
    module->identification.abortRequest = command == kZelCommandRequestAbort;
    return kZelOk;
  }
  return RunExport(handle, [&](ModuleRecord& module) {
    return RunCommand(module, command, CommandArgument(first), CommandArgument(second),
                      CommandArgument(third));
  });
}
