// From a capture to a probe, for a verification or an identification.
#pragma once

#include "host/records.h"

namespace example {

/// Processes a capture of a hand that is held still, inside a verification or identification `Run`. The
/// result is a probe when it is `Accepted`; otherwise its status says what was wrong.
Record ProcessProbe(ZelModule module, const Capture& capture);

}  // namespace example
