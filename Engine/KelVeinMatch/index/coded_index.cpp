/*
 * Builds, appends, reads and compares the index of version 4, whose curvature and direction blocks
 * may be Huffman-coded. A template is decoded once, and both its spectrum features and its vein
 * chains come from that result. The blocks go through one writer, which records the coding flags
 * in the head. On the way back those flags alone decide whether a block is decoded or read in
 * place, so building and reading must test them alike.
 */
#include "index/coded_index.h"

#include <array>
#include <utility>

#include "index/chain_histograms.h"
#include "index/index_code.h"
#include "index/spectrum_features.h"
#include "index/template_veins.h"

namespace kel {
namespace {

// Block b is coded when bit b − 1 of the flags is set. Flags 4 give 4 >> 2 & 1 = 1 for curvature,
// block 3, and 4 >> 3 & 1 = 0 for direction, block 4. Flags 12 give 1 for both. The other blocks
// stay plain whatever the flags say.
bool IsCoded(IndexBlock block, uint8_t codingFlags) {
  const bool codable = block == IndexBlock::kCurvature || block == IndexBlock::kDirection;
  return codable && (codingFlags >> (static_cast<int>(block) - 1) & 1) != 0;
}

/// False when the histogram could not be made, or not be coded.
bool EncodeIndexBlock(IndexBlock block, const IndexResult<Bytes>& histogram, uint8_t codingFlags,
                      IndexFeaturesWriter& out) {
  if (!histogram) return false;
  if (!IsCoded(block, codingFlags)) {
    out.AddBlock(block, *histogram);
    return true;
  }
  const auto coded = HuffmanEncodeBytes(*histogram);
  // A failed encoding adds no block. The flags in the head already promise a coded one, so the
  // caller must give up the whole index and not fall back to plain bytes.
  if (coded) out.AddCodedBlock(block, coded->bytes, coded->bits);
  return coded.has_value();
}

}  // namespace

IndexResult<Bytes> BuildCodedTemplateIndex(ByteView stream, IndexCoding coding, ErrorRecord& error) {
  const auto features = DecodeIndexSource(stream, error);
  if (!features) return features.GetStatus();
  const auto spectrum = CalcSpectrumFeatures(*features);
  if (!spectrum) return spectrum.GetStatus();

  const auto flags = static_cast<uint8_t>(coding);
  IndexFeaturesWriter out(kCodedIndexVersion, flags);
  out.AddBlock(IndexBlock::kRings, spectrum->rings);
  out.AddBlock(IndexBlock::kWedges, spectrum->wedges);
  const VeinChains chains = CollectChainPoints(*features);
  // The blocks are made and written from left to right, and the first that fails stops the rest.
  if (!EncodeIndexBlock(IndexBlock::kCurvature, CalcFineCurvatureIndex(chains), flags, out) ||
      !EncodeIndexBlock(IndexBlock::kDirection, CalcFineSegmentDirectionIndex(chains), flags, out) ||
      !EncodeIndexBlock(IndexBlock::kPosition, CalcPositionHistogram9(chains), flags, out)) {
    return IndexStatus::kInvalidArgument;
  }
  return out.Finish();
}

IndexResult<EngineVector<Bytes>> AppendCodedIndexToTemplates(std::span<const ByteView> streams,
                                                             const CodedIndexOptions& options,
                                                             ErrorRecord& error) {
  if (streams.size() > kMaxIndexedTemplates) return IndexStatus::kInvalidArgument;
  return ForEachTemplate(streams, [&](ByteView stream) -> IndexResult<Bytes> {
    const auto features = BuildCodedTemplateIndex(stream, options.coding, error);
    if (!features) return features.GetStatus();
    // Features too long for the chosen page give `kDoesNotFit` here; they are not cut.
    return AppendIndexPage(stream, *features,
                           options.shortPage ? kFullIndexPageLength : kLongIndexPageLength);
  });
}

IndexResult<IndexValues> DecodeIndexBlock(IndexBlock block, const IndexPayload& payload, Bytes& storage) {
  // Older versions have no coded blocks, so their flags are not looked at.
  if (payload.version != kCodedIndexVersion) return ReadIndexValues(block, payload, CountWidth::kLowByte);
  if (!IsCoded(block, payload.codingFlags)) return ReadIndexValues(block, payload, CountWidth::kWord);

  const auto data = FindIndexBlock(block, payload);
  if (!data) return data.GetStatus();
  ByteReader in(*data);
  uint16_t size = 0;
  uint16_t bits = 0;
  // `size` counts the code bytes without the word for the bits, so the padding after them is left
  // out.
  const auto code = in.ReadInto(size, bits) ? in.Map(size) : std::nullopt;
  auto values = code ? HuffmanDecodeBytes(*code, bits) : std::nullopt;
  if (!values) return IndexStatus::kUnusable;
  storage = std::move(*values);
  // The result points into `storage`, so decoding another block into the same buffer ends its use.
  return IndexValues{storage};
}

IndexResult<IndexDistances> MatchCodedIndex(std::span<const ByteView> enrolled, ByteView probe) {
  // Each operand has a buffer of its own, with one more than the templates for the probe. Decoding
  // one operand thus leaves the values of the others in place.
  std::array<Bytes, kMaxIndexedTemplates + 1> decoded;
  return MatchIndexBlocks(enrolled, probe, kIndexBlocks.size(),
                          [&](IndexBlock block, const IndexPayload& payload, size_t operand) {
                            return DecodeIndexBlock(block, payload, decoded[operand]);
                          });
}

}  // namespace kel
