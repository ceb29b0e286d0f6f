// Index mode: pre-selection, the matching of the kept candidates in line or on the workers, and the ranking
// of all hits.
#pragma once

#include "identify/search.h"

namespace kel {

/// Needs the search's probe, prepared at the full matching speed.
void IdentifyByIndex(Search& search);

}  // namespace kel
