// From templates as they are stored to a record that can be matched.
#pragma once

#include "host/records.h"

namespace example {

/// For the packed templates of a plain enrolment.
Record UnpackTemplates(ZelModule module, const Record& packed);

/// For the one template of a compact enrolment, packed or not.
Record UnpackCompactTemplate(ZelModule module, const Record& stored);

}  // namespace example
