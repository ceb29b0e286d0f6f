// One probe against the templates of one enrolled record.
#pragma once

#include <cstdint>

#include "identify/scores.h"
#include "module/module_record.h"

namespace kel {

/// How a verification ended.
struct Verification {
  uint32_t code = kZelOk;
  bool matched = false;            ///< Never beside a code other than `kZelOk`.
  double bestScore = kFloorScore;  ///< Of the templates scored, also when a later one failed.
};

/// Needs a module with an engine.
Verification VerifyMatch(ModuleRecord& module, uint32_t farLevel, const InputBIR& probe,
                         const InputBIR& enrolled, MatchOutcome& outcome) noexcept;

}  // namespace kel
