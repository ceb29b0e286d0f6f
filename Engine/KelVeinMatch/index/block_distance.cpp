/*
 * Sums how far a probe block lies from the matching blocks of one to four templates, singly and
 * together, with a loop picked by value width and template count.
 */
#include "index/block_distance.h"

#include <algorithm>
#include <cstdlib>

namespace kel {
namespace {

/// With the number of templates and the width known at compile time, the loop becomes vector code.
template <size_t kTemplates, size_t kWidth>
BlockDistance SumDifferences(std::span<const IndexValues> enrolled, const IndexValues& probe) {
  const auto valueAt = [](const IndexValues& values, size_t i) {
    return IndexValues{values.bytes, kWidth}[i];
  };
  BlockDistance distance;
  for (size_t i = 0; i < probe.bytes.size() / kWidth; ++i) {
    int sum = 0;
    for (size_t k = 0; k < kTemplates; ++k) {
      const int difference = valueAt(enrolled[k], i) - valueAt(probe, i);
      distance.byTemplate[k] += std::abs(difference);
      // The sign is kept here, so templates on either side of the probe cancel out: 10 and 14
      // against 11 add 1 and 3 to `byTemplate`, but 2 to `spread`.
      sum += difference;
    }
    distance.spread += std::abs(sum);
  }
  return distance;
}

template <size_t kWidth>
constexpr std::array kSumDifferences{SumDifferences<1, kWidth>, SumDifferences<2, kWidth>,
                                     SumDifferences<3, kWidth>, SumDifferences<kMaxIndexedTemplates, kWidth>};

}  // namespace

BlockDistance CalcIndexBlockDistance(std::span<const IndexValues> enrolled, const IndexValues& probe) {
  const auto& byCount = probe.width == 1 ? kSumDifferences<1> : kSumDifferences<2>;
  // `enrolled` must hold one to four blocks, since an empty span would wrap the index.
  BlockDistance distance = byCount[enrolled.size() - 1](enrolled, probe);
  // Identical blocks would give 0, the mark of a block not compared.
  distance.spread = std::max(distance.spread, 1U);
  for (size_t k = 0; k < enrolled.size(); ++k) distance.byTemplate[k] = std::max(distance.byTemplate[k], 1U);
  return distance;
}

}  // namespace kel
