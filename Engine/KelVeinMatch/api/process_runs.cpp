// The brackets around an enrolment, a verification or an identification.
#include "identify/template_shaping.h"
#include "module/failure.h"
#include "module/process_run.h"
#include "zel_match.h"

using namespace kel;

uint32_t ZelMatch_BeginProcess(ZelModule handle, int32_t mode) {
  return RunExport(handle, [&](ModuleRecord& module) {
    RequireEngine(module);
    if (ProcessMode{mode} == ProcessMode::kEnrol) RequireShapeableEnrolment(module);
    BeginProcess(module, ProcessMode{mode});
  });
}

uint32_t ZelMatch_EndProcess(ZelModule handle) {
  return RunExport(handle, [](ModuleRecord& module) { EndProcess(module); });
}
