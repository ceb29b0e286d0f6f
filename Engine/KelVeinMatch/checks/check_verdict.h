// What the capture image checks answer.
//
// A check that cannot run at all (a missing image, unusable parameters) returns no result instead of a
// verdict. The checks that the module runs take their own buffers from the module's memory and keep no error
// record.
#pragma once

#include <cstdint>

namespace kel {

enum class CheckVerdict : uint32_t {
  kPass = 0,
  kFlagged = 1,    ///< The capture is to be rejected.
  kUndecided = 2,  ///< The check had no basis for a decision.
};

/// The verdict of a check that always decides.
constexpr CheckVerdict FlaggedIf(bool flagged) {
  return flagged ? CheckVerdict::kFlagged : CheckVerdict::kPass;
}

/// How far the chain of checks on a capture goes.
enum class CheckLevel : uint32_t {
  kRatioOnly = 0,     ///< The intensity ratio alone, against its stored threshold.
  kUntilFlagged = 1,  ///< One check after another while they pass.
  kEveryCheck = 2,
};

}  // namespace kel
