/*
 * Compares plain indexes block by block and then condenses the distances into one weighted score
 * and a best template. `MatchIndex` supplies the way to read a block, and the shared block matcher
 * does the comparing. Its distances are the input of `CombineIndexScores`, which should get the
 * same version so that the weights suit the blocks compared.
 */
#include "index/index_matching.h"

#include <array>

namespace kel {
namespace {

/// Templates that were not compared score 0, and are passed over.
uint32_t SelectBestIndexCandidate(const std::array<uint32_t, kMaxIndexedTemplates>& scores) {
  uint32_t best = 0;
  for (uint32_t k = 1; k < scores.size(); ++k) {
    // The strict comparison keeps the earlier of equal scores: 50, 30, 30, 0 gives template 1.
    if (scores[k] != 0 && scores[k] < scores[best]) best = k;
  }
  return best;
}

}  // namespace

IndexResult<IndexDistances> MatchIndex(std::span<const ByteView> enrolled, ByteView probe, int version) {
  // Here the version sets only how many blocks are compared: five for 2 and 3, two for any other.
  const size_t blocks = HasChainHistograms(version) ? kIndexBlocks.size() : kSpectrumBlockCount;
  return MatchIndexBlocks(enrolled, probe, blocks,
                          [](IndexBlock block, const IndexPayload& payload, size_t /*operand*/) {
                            return ReadIndexValues(block, payload, CountWidth::kLowByte);
                          });
}

IndexResult<IndexDistances> MatchIndexSingle(ByteView enrolled, ByteView probe, int version) {
  return MatchIndex({&enrolled, 1}, probe, version);
}

IndexResult<IndexScore> CombineIndexScores(const IndexDistances& distances, const IndexWeights& weights,
                                           int version) {
  const auto group = GetIndexWeights(weights, version);
  if (group.empty()) return IndexStatus::kInvalidArgument;
  uint32_t weighted = 0;
  std::array<uint32_t, kMaxIndexedTemplates> byTemplate{};
  for (size_t b = 0; b < group.size(); ++b) {
    weighted += group[b] * distances[b].spread;
    // Weights and distances share the block order, so `b` must mean the same block in both.
    for (size_t k = 0; k < byTemplate.size(); ++k) byTemplate[k] += group[b] * distances[b].byTemplate[k];
  }
  return IndexScore{weighted, SelectBestIndexCandidate(byTemplate)};
}

}  // namespace kel
