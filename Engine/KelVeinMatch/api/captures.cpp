// Rating a probe's capture, and the distance checks before a capture.
#include "module/distance_check.h"
#include "module/failure.h"
#include "module/probe_processing.h"
#include "zel_match.h"

using namespace kel;

uint32_t ZelMatch_Process(ZelModule handle, const InputBIR* capture, BIRHandle* output) {
  return RunExport(handle, [&](ModuleRecord& module) { ProcessProbe(module, capture, output); });
}

uint32_t ZelMatch_DistImageCheck(ZelModule handle, const BIRHandle* capture, BIRHandle* output,
                                 int32_t* usable) {
  return RunExport(handle, [&](ModuleRecord& module) {
    RequireEngine(module);
    RequireArgument(module, usable) = 0;
    if (CheckHandDistance(module, capture, output)) *usable = 1;
    module.host.SendEvent(kZelEventDistanceChecked, *usable);
  });
}

uint32_t ZelMatch_DistImageCheck2(ZelModule handle, const BIRHandle* capture, BIRHandle* output,
                                  int32_t* usable) {
  return RunExport(handle, [&](ModuleRecord& module) {
    RequireEngine(module);
    RequireArgument(module, usable) = 0;
    if (CheckHandStayed(module, capture, output)) *usable = 1;
  });
}
