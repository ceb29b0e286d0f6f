// A working settings block for the library, which has no defaults of its own.
#pragma once

#include <array>

#include "zel_match.h"

namespace example {

/// The scores from which templates match, for the levels 0 (strictest) to 4 (loosest).
///
/// These are examples, and claim no false-acceptance rate. A real installation must measure its own
/// thresholds, with its sensor and on its population.
///
/// A score is a negated distance: about 0 is a perfect match, and -0.3, where every score starts and what an
/// empty template scores, matches at no threshold. Levels 1 to 4 sit on known points of the scale:
/// -0.182 and -0.196, the fixed thresholds of the "HL" and "HM" templates and of the older formats; -0.2083,
/// from which two captures of an enrolment agree; and -0.21, which a new capture must reach against the
/// enrolment's first. Level 4 also counts as the level base of the security levels, and an identification
/// over more than two candidates tries a candidate's further templates only when its first scores at least
/// that much. Index mode, when it tries a preferred template first, has a fixed gate of its own at -0.22.
inline constexpr std::array<double, kZelFarLevelCount> kThresholds{-0.168, -0.182, -0.196, -0.2083, -0.21};

/// Settings with the thresholds above, the image checks off, and no worker threads.
ModuleSettings MakeExampleSettings();

/// Enters the same five thresholds for every kind of template, in both enrolment modes, for verification and
/// identification alike.
void SetThresholds(ModuleSettings& settings, const std::array<double, kZelFarLevelCount>& thresholds);

}  // namespace example
