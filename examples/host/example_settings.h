// A working settings block for the library, which has no defaults of its own.
#pragma once

#include <array>

#include "zel_match.h"

namespace example {

/// The scores from which templates match, for the levels 0 (strictest) to 4 (loosest).
///
/// These are examples, and claim no false-acceptance rate. A real installation must measure its own
/// thresholds, with its sensor and on its population.
inline constexpr std::array<double, kZelFarLevelCount> kThresholds{-0.168, -0.182, -0.196, -0.2083, -0.21};

/// Settings with the thresholds above, the image checks off, and no worker threads.
ModuleSettings MakeExampleSettings();

/// Enters the same five thresholds for every kind of template, in both enrolment modes, for verification and
/// identification alike.
void SetThresholds(ModuleSettings& settings, const std::array<double, kZelFarLevelCount>& thresholds);

}  // namespace example
