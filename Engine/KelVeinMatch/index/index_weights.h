#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "index/index_result.h"

namespace kel {

/// How much each block counts in an index score: one group for each index version, in block order.
struct IndexWeights {
  std::array<uint32_t, 17> values{
      1, 2,           // Version 1.
      1, 1, 5, 6, 5,  // Version 2.
      2, 0, 5, 9, 6,  // Version 3.
      1, 0, 5, 7, 5,  // Version 4.
  };
};

/// The group of a version; empty for an unknown one.
std::span<const uint32_t> GetIndexWeights(const IndexWeights& weights, int version);

/// Sets the group of a version from the first of `values`. Version 0 restores all defaults instead, or with
/// `clear` sets all weights to 0. `kInvalidArgument` for any other version, or too few values.
[[nodiscard]] IndexStatus SetIndexWeights(IndexWeights& weights, int version, bool clear,
                                          std::span<const uint32_t> values);

}  // namespace kel
