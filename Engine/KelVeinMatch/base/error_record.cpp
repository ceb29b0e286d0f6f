/*
 * Both ways of reporting a failure go through the one function that checks `set`, so a caller that
 * reports again cannot overwrite the cause.
 */
#include "base/error_record.h"

#include <utility>

namespace kel {

void SetFirstError(SourceFile file, uint16_t line, ErrorCode code, uint32_t extra, ErrorRecord& error) {
  if (!error.set) error = {.file = file, .line = line, .code = code, .extra = extra, .set = true};
}

ErrorRecord TakeFirstError(ErrorRecord& error) { return std::exchange(error, {}); }

void ClearFirstError(ErrorRecord& error) { error = {}; }

Failure Fail(SourceFile file, ErrorCode code, ErrorRecord& error, uint32_t extra,
             std::source_location where) {
  // The record keeps the low 16 bits of the line: 65537 would become 1.
  SetFirstError(file, static_cast<uint16_t>(where.line()), code, extra, error);
  return kFailed;
}

Failure FailAt(SourceFile file, uint16_t line, ErrorCode code, ErrorRecord& error) {
  SetFirstError(file, line, code, 0, error);
  return kFailed;
}

}  // namespace kel
