// Ending a verification or an identification because the host's abort callback says so.
#pragma once

#include <cstdint>
#include <source_location>

#include "module/failure.h"

namespace kel {

/// An answer of the abort callback on its way to `CatchAbort`. It is no failure, and is not traced as one.
struct HostAbort {
  uint32_t answer;
};

/// The trace text of an abort.
enum class AbortTrace {
  kUsual,      ///< "L:%05d , F:%05d \n"
  kPlainScan,  ///< " L:%05d , F:%05d\n"
  kIndexScan,  ///< "L:%05d\n", then the usual text.
  kIndexOnly,  ///< The usual text, with the number of the operation in place of the file's.
};

/// Polls the abort callback. When that wants to stop, traces it and throws `HostAbort`.
void StopIfHostAborts(const ModuleRecord& module, AbortTrace trace = AbortTrace::kUsual,
                      TraceLine line = std::source_location::current());

/// `CatchFailure` for a body that may also throw `HostAbort`, which gives the answer as the code, or `kZelOk`
/// for `kZelAbortQuietly`.
template <typename Body>
uint32_t CatchAbort(const ModuleRecord& module, Body&& body,
                    TraceLine handler = std::source_location::current()) noexcept {
  const auto abortable = [&]() -> uint32_t {
    try {
      body();
    } catch (const HostAbort& abort) {
      if (abort.answer != kZelAbortQuietly) return abort.answer;
    }
    return kZelOk;
  };
  return CatchFailure(module, abortable, handler);
}

}  // namespace kel
