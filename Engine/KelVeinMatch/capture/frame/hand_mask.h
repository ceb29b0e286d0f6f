#pragma once

#include "base/error_record.h"
#include "base/plane.h"

namespace kel {

/// Keeps the largest region of a mask and fills its holes. Code 2 for an empty plane.
Status CleanHandMask(MutableImageView mask, ErrorRecord& error);

}  // namespace kel
