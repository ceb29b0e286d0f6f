// The 1:N index of a template is a summary of its vein lines that travels in an extension page:
//
//   id 1, 0, version, block count, coding flags, 0; the blocks; a zero word; zeros to the end of the page.
//
// A block is a word (number << 12 | length in bytes, this word included), a count word, the values, and zeros
// up to a multiple of four bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/byte_stream.h"
#include "base/bytes.h"
#include "index/index_result.h"

namespace kel {

// The index versions.
inline constexpr int kSpectrumIndexVersion = 1;  ///< The first two blocks only.
inline constexpr int kFullIndexVersion = 2;
inline constexpr int kReweightedIndexVersion = 3;  ///< The features of version 2 under other weights.
inline constexpr int kCodedIndexVersion = 4;       ///< Finer histograms, which may be Huffman-coded.

constexpr bool IsIndexVersion(int version) {
  return version >= kSpectrumIndexVersion && version <= kCodedIndexVersion;
}

/// The blocks by number. The first two hold 16-bit values, the others bytes.
enum class IndexBlock { kRings = 1, kWedges = 2, kCurvature = 3, kDirection = 4, kPosition = 5 };

inline constexpr std::array kIndexBlocks{IndexBlock::kRings, IndexBlock::kWedges, IndexBlock::kCurvature,
                                         IndexBlock::kDirection, IndexBlock::kPosition};
inline constexpr size_t kSpectrumBlockCount = 2;

/// The blocks that an index of one of the four versions has.
constexpr std::span<const IndexBlock> BlocksOfVersion(int version) {
  return std::span(kIndexBlocks)
      .first(version == kSpectrumIndexVersion ? kSpectrumBlockCount : kIndexBlocks.size());
}

/// The most templates of one person that are indexed or compared at once.
inline constexpr size_t kMaxIndexedTemplates = 4;

// Page lengths, the page header included.
inline constexpr size_t kSpectrumIndexPageLength = 256;
inline constexpr size_t kFullIndexPageLength = 534;
inline constexpr size_t kLongIndexPageLength = 1072;

/// Whether a version has the three histogram blocks in their plain, coarse form.
constexpr bool HasChainHistograms(int version) {
  return version == kFullIndexVersion || version == kReweightedIndexVersion;
}

/// The body of an index page, inside a buffer that somebody else owns.
struct IndexPayload {
  ByteView bytes;
  int version = 0;
  uint8_t codingFlags = 0;
};

/// The body of the first index page that lies wholly inside a serialised template, without the extensions
/// nested in it.
std::optional<ByteView> FindIndexPage(ByteView stream);

/// `FindIndexPage`, checked: `kAbsent`, or `kUnusable` for an unknown version or no blocks.
IndexResult<IndexPayload> GetIndexPayload(ByteView stream);

/// The version byte of a template's index, unchecked; 0 without an index.
int ReadIndexVersion(ByteView stream);

/// A block from its count word on: `kAbsent`, or `kInconsistent` when it is too short for that word or longer
/// than the payload.
IndexResult<ByteView> FindIndexBlock(IndexBlock block, const IndexPayload& payload);

/// The values of a block, still serialised.
struct IndexValues {
  ByteView bytes;
  size_t width = 1;  ///< Bytes per value.

  size_t Count() const { return bytes.size() / width; }
  int operator[](size_t i) const { return width == 1 ? bytes[i] : bytes[2 * i] | bytes[2 * i + 1] << 8; }
};

/// How much of a byte block's count word counts: only the coded version has more than 255 values.
enum class CountWidth { kLowByte, kWord };

/// The values of a block that is not Huffman-coded; `kUnusable` when it counts more than it holds.
IndexResult<IndexValues> ReadIndexValues(IndexBlock block, const IndexPayload& payload,
                                         CountWidth countWidth);

/// Serialises index features, block by block.
class IndexFeaturesWriter {
 public:
  explicit IndexFeaturesWriter(int version, uint8_t codingFlags = 0);

  void AddBlock(IndexBlock block, std::span<const uint16_t> values);
  void AddBlock(IndexBlock block, ByteView values);

  /// The count word is that of the code bytes, and the number of their bits follows it.
  void AddCodedBlock(IndexBlock block, ByteView code, size_t bits);

  /// Ends the features and hands them out.
  Bytes Finish();

 private:
  void BeginBlock(IndexBlock block, size_t count, size_t dataSize);

  ByteWriter out_;
  size_t blockEnd_ = 0;
};

/// `stream` followed by an index page of `pageLength` bytes that starts with `features`, or `kDoesNotFit`.
IndexResult<Bytes> AppendIndexPage(ByteView stream, ByteView features, size_t pageLength);

}  // namespace kel
