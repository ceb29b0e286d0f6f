// The range of an 8-bit image.
#pragma once

namespace kel {

inline constexpr int kGreyLevels = 256;

/// White, and what a saturated pixel reads.
inline constexpr int kMaxGrey = kGreyLevels - 1;

}  // namespace kel
