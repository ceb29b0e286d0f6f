// How well the individual lines of a record matched.
#pragma once

#include <span>

#include "matching/block_window.h"

namespace kel {

/// Both are made of the lines' mean distances, in map units.
struct LineStatistics {
  double meanSum = 0;   ///< Of the two closest among the five lines with the most matched points.
  double variance = 0;  ///< Of the closest two fifths, taken from the three fifths with the most.
};

/// `lines` holds one tally per vein line. `defaultMean` stands in for a line that is unmatched or missing.
LineStatistics CalcLineStatistics(std::span<const Tally> lines, int defaultMean);

}  // namespace kel
