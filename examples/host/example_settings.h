// A working settings block for the library, which has no defaults of its own: settings_block.h for C++.
#pragma once

#include <array>

#include "host/settings_block.h"
#include "zel_match.h"

namespace example {

/// The scores from which templates match, for the levels 0 (strictest) to 4 (loosest); see
/// `EXAMPLE_THRESHOLDS`.
inline constexpr std::array<double, kZelFarLevelCount> kThresholds{EXAMPLE_THRESHOLDS};

/// Settings with the thresholds above, the image checks off, and no worker threads.
ModuleSettings MakeExampleSettings();

/// Enters the same five thresholds for every kind of template, in both enrolment modes, for verification and
/// identification alike.
void SetThresholds(ModuleSettings& settings, const std::array<double, kZelFarLevelCount>& thresholds);

}  // namespace example
