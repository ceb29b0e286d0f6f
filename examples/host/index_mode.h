// What identification in index mode asks of a host, besides `Search::useIndex`.
#pragma once

#include "zel_match.h"

namespace example {

/// Makes a module enrol records, and make probes, that index mode takes. It needs a beam sensor. The enrolled
/// records are packed, and go through `UnpackTemplates` before they are matched.
void EnableIndexMode(ZelModule module);

}  // namespace example
