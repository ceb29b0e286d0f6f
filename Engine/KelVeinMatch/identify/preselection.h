// The first half of index mode: vets the probe and every candidate, and keeps those whose index is closest.
#pragma once

#include "identify/ranking.h"
#include "identify/search.h"

namespace kel {

struct Preselection {
  Ranking rows;         ///< The candidates to be matched, in that order.
  bool ranked = false;  ///< By index distance. A small set stays whole, in the host's order.
};

/// Refuses with `kZelErrorArgument` a probe or a candidate of the wrong kind; under
/// `kZelFlagSkipUnusableCandidates`, some kinds of candidate are left out instead.
Preselection Preselect(Search& search);

}  // namespace kel
