// What identification in index mode asks of a host, besides `Search::useIndex`.
#pragma once

#include "host/records.h"

namespace example {

/// Makes a module enrol records, and make probes, that index mode takes. It needs a beam sensor.
void EnableIndexMode(ZelModule module);

/// The record to match with, from one whose templates are packed for storing.
Record UnpackTemplates(ZelModule module, const Record& packed);

}  // namespace example
