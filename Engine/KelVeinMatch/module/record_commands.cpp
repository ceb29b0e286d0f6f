#include "module/record_commands.h"

#include "engine/match_engine.h"
#include "module/failure.h"
#include "module/process_run.h"
#include "module/records.h"

namespace kel {

void RejectCaptureCommand(ModuleRecord& module, const BIRHandle* handle) {
  Require(module, RequireEngine(module).ResetCaptureCount(), kZelErrorProcessing);
  BIRWorkRecord& work = *OpenBIRView(module, GetBIRFromHandle(module, RequireArgument(module, handle))).work;
  work.status = BIRStatus::Retry(kZelGuidanceMoveCloser);
  work.capturePending = true;
}

void ReleaseBlockListCommand(ModuleRecord& module, BIR* record) {
  if (record != nullptr && record->data != nullptr) FreeBlockList(*OpenBIRView(module, *record).work);
}

void DropBIRWorkRecord(ModuleRecord& module, const BIRHandle* handle) {
  RequireEngine(module);
  if (RequireArgument(module, handle) == 0) return;
  if (module.Enrolling()) RequireOk(module, RestartEnrolTemplate(module));
  BIR& record = GetBIRFromHandle(module, *handle);
  // The header would overwrite the pointers with which the capture's data begins.
  Require(module, !HoldsCapture(module, record), kZelErrorArgument);
  BIRWorkRecord& work = *OpenBIRView(module, record).work;
  FreeBIRWorkRecord(work);
  WriteEmptyHeader(module.layout, record.data);
  ForgetUsableSamples(module, work);
}

void ReleaseRecordCommand(ModuleRecord& module, const BIRHandle* handle, const int32_t* keep) {
  RequireEngine(module);
  if (RequireArgument(module, handle) == 0) return;
  BIR& record = GetBIRFromHandle(module, *handle);
  if (keep != nullptr && *keep != 0) {
    ReleaseBIRWorkRecord(module, record.data);
  } else {
    RecordDeleter{&module}(&record);
  }
}

void PackTemplateCommand(ModuleRecord& module, const int32_t* size, const uint8_t* bytes, BIR** record) {
  Require(module, size != nullptr && *size >= 0 && bytes != nullptr, kZelErrorArgument);
  OwnedBIR packed = PackTemplateIntoBIR(module, {bytes, static_cast<size_t>(*size)});
  if (record != nullptr) *record = packed.release();
}

uint32_t RestartEnrolTemplate(ModuleRecord& module) {
  MatchEngine& engine = RequireEngine(module);
  engine.DiscardEnrollResults();
  return engine.ResetCaptureCount() ? kZelOk : kZelErrorProcessing;
}

}  // namespace kel
