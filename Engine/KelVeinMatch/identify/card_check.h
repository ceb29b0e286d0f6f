#pragma once

#include "identify/card_arithmetic.h"
#include "module/module_record.h"

namespace kel {

/// Asks a candidate's card about the comparison that the engine has just made, in the way that the settings'
/// card mode names, and notes in `outcome` how far that got. Refuses when the comparison gives no
/// descriptors.
bool ConfirmByCard(ModuleRecord& module, double score, CardVector cardVector, MatchOutcome& outcome);

}  // namespace kel
