// Guiding the hand to a usable distance before it is captured.
#pragma once

#include "module/module_record.h"

namespace kel {

/// `ZelMatch_DistImageCheck`, but for its event: whether the hand is at a usable distance.
bool CheckHandDistance(ModuleRecord& module, const BIRHandle* captureHandle, BIRHandle* outputHandle);

/// `ZelMatch_DistImageCheck2`: whether the hand has stayed where it was. `outputHandle` may be null.
bool CheckHandStayed(ModuleRecord& module, const BIRHandle* captureHandle, BIRHandle* outputHandle);

}  // namespace kel
