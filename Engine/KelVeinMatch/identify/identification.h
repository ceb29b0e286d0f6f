// One probe against many candidates: chooses the way of searching, and frames it.
#pragma once

#include <cstdint>

#include "identify/search.h"

namespace kel {

/// Returns the code for the host. `result` is empty after a failure and after an abort by the host's
/// callback. Needs a module with an engine.
uint32_t IdentifyMatch(ModuleRecord& module, const SearchRequest& request, SearchResult& result);

}  // namespace kel
