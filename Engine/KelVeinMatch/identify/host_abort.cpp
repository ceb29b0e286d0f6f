#include "identify/host_abort.h"

#include "identify/error_details.h"

namespace kel {

void StopIfHostAborts(const ModuleRecord& module, AbortTrace trace, TraceLine line) {
  const HostLink& host = module.host;
  const uint32_t answer = host.PollAbort();
  if (answer == kZelAbortContinue) return;

  if (trace == AbortTrace::kPlainScan) {
    host.TraceToHost(" L:%05d , F:%05d\n", line.Number(), kTraceFileNumber);
  } else {
    if (trace == AbortTrace::kIndexScan) host.TraceLineNumber(line);
    const bool indexOnly = trace == AbortTrace::kIndexOnly;
    host.TraceToHost("L:%05d , F:%05d \n", line.Number(),
                     indexOnly ? static_cast<int>(SearchOperation::kIndexOnly) : kTraceFileNumber);
  }
  throw HostAbort{answer};
}

}  // namespace kel
