// The example settings block, in C for hosts in either language; example_settings.h wraps it for C++.
#pragma once

#include "zel_settings.h"

/// The scores from which templates match, for the levels 0 (strictest) to 4 (loosest), as the values of an
/// initialiser.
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
#define EXAMPLE_THRESHOLDS -0.168, -0.182, -0.196, -0.2083, -0.21

ZEL_BEGIN_C

/// Fills the whole block: the thresholds above, the image checks off, and no worker threads.
void ExampleSettings_Fill(ModuleSettings* settings);

/// Enters the same five thresholds, from level 0 to 4, for every kind of template, in both enrolment modes,
/// for verification and identification alike.
void ExampleSettings_SetThresholds(ModuleSettings* settings, const double thresholds[kZelFarLevelCount]);

ZEL_END_C
