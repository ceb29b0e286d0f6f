/*
 * Finds a version's weights in one flat array by adding up the block counts of the versions before
 * it; reading and setting share that lookup.
 */
#include "index/index_weights.h"

#include <algorithm>

#include "index/index_page.h"

namespace kel {
namespace {

constexpr int kAllVersions = 0;

template <typename Weight, size_t kCount>
std::span<Weight> GroupOf(std::span<Weight, kCount> weights, int version) {
  if (!IsIndexVersion(version)) return {};
  size_t start = 0;
  // With the default groups of 2, 5, 5 and 5 weights, version 3 starts at 2 + 5 = 7.
  for (int earlier = kSpectrumIndexVersion; earlier < version; ++earlier) {
    start += BlocksOfVersion(earlier).size();
  }
  return weights.subspan(start, BlocksOfVersion(version).size());
}

}  // namespace

std::span<const uint32_t> GetIndexWeights(const IndexWeights& weights, int version) {
  return GroupOf(std::span(weights.values), version);
}

IndexStatus SetIndexWeights(IndexWeights& weights, int version, bool clear,
                            std::span<const uint32_t> values) {
  if (version == kAllVersions) {
    weights = {};
    if (clear) weights.values.fill(0);
    return IndexStatus::kSuccess;
  }
  const std::span<uint32_t> group = GroupOf(std::span(weights.values), version);
  // Tested before the copy, so a failure changes no weight. Surplus values are ignored.
  if (group.empty() || values.size() < group.size()) return IndexStatus::kInvalidArgument;
  std::ranges::copy(values.first(group.size()), group.begin());
  return IndexStatus::kSuccess;
}

}  // namespace kel
