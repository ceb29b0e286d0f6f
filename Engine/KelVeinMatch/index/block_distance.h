// The block-by-block comparison that the plain and the coded index share.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "index/index_page.h"
#include "index/index_result.h"

namespace kel {

/// One block of a probe p against those of n enrolled templates e. What was compared is at least 1.
struct BlockDistance {
  /// Σ |Σ e − n·p| over the values: n times the distance from the mean of the templates.
  uint32_t spread = 0;
  /// Σ |e − p| for each template; 0 beyond n.
  std::array<uint32_t, kMaxIndexedTemplates> byTemplate{};

  friend bool operator==(const BlockDistance&, const BlockDistance&) = default;
};

/// In block order; all 0 for a block that was not compared.
using IndexDistances = std::array<BlockDistance, kIndexBlocks.size()>;

/// Compares one to four blocks with the probe's, which all have the same width and count.
BlockDistance CalcIndexBlockDistance(std::span<const IndexValues> enrolled, const IndexValues& probe);

/// Compares the first `blocks` blocks of one to four enrolled templates with the probe's.
/// `read(block, payload, operand)` gives the values of a block; the probe is the operand after the last
/// enrolled one.
template <typename ReadBlock>
IndexResult<IndexDistances> MatchIndexBlocks(std::span<const ByteView> enrolled, ByteView probe,
                                             size_t blocks, ReadBlock read) {
  const size_t count = enrolled.size();
  if (count == 0 || count > kMaxIndexedTemplates || probe.empty()) return IndexStatus::kInvalidArgument;
  std::array<IndexPayload, kMaxIndexedTemplates + 1> payloads;
  for (size_t k = 0; k <= count; ++k) {
    const auto payload = GetIndexPayload(k < count ? enrolled[k] : probe);
    if (!payload) return payload.GetStatus();
    payloads[k] = *payload;
  }

  IndexDistances distances;
  for (size_t b = 0; b < blocks; ++b) {
    const IndexResult<IndexValues> probeValues = read(kIndexBlocks[b], payloads[count], count);
    if (!probeValues) return probeValues.GetStatus();
    std::array<IndexValues, kMaxIndexedTemplates> enrolledValues;
    for (size_t k = 0; k < count; ++k) {
      const IndexResult<IndexValues> values = read(kIndexBlocks[b], payloads[k], k);
      if (!values) return values.GetStatus();
      if (values->bytes.size() != probeValues->bytes.size()) return IndexStatus::kUnusable;
      enrolledValues[k] = *values;
    }
    distances[b] = CalcIndexBlockDistance(std::span(enrolledValues).first(count), *probeValues);
  }
  return distances;
}

}  // namespace kel
