/*
 * Finds, reads and writes the extension page that holds an index. Reading goes from the page to
 * its checked head, then along the block headers to one block, and last to its values; all of
 * these are views into the caller's stream, which must outlive them. The writer sets down the head
 * first, then aligned blocks one after the other, and `Finish` closes them with the zero word at
 * which a reader stops. `AppendIndexPage` then puts the page header in front and fills up the
 * length.
 */
#include "index/index_page.h"

#include <algorithm>

#include "template/extension_stream.h"
#include "template/page_walker.h"

namespace kel {
namespace {

/// The head of the payload.
constexpr size_t kBlockCountOffset = 3;
constexpr size_t kCodingFlagsOffset = 4;
constexpr size_t kHeadSize = 6;

constexpr int kBlockNumberShift = 12;
constexpr size_t kBlockLengthMask = 0xFFF;
constexpr size_t kWordSize = sizeof(uint16_t);
constexpr size_t kBlockAlignment = 4;
constexpr uint16_t kTerminator = 0;

// The size is tested before the body is read. It also ensures that the fixed offsets of the head
// lie inside any page found.
bool IsIndexPage(const StreamPage& page) {
  return page.type == PageType::kExtension && page.bytes.size() >= kSpectrumIndexPageLength &&
         ExtensionId{page.Body()[0]} == ExtensionId::kIndex;
}

}  // namespace

std::optional<ByteView> FindIndexPage(ByteView stream) {
  PageWalker walker(stream);
  while (const auto page = walker.Next()) {
    if (!IsIndexPage(*page)) continue;
    // The declared length is held between 256 and the real page size. A page of 534 bytes that
    // declares 100 is read as 256. `IsIndexPage` has ruled out smaller pages, so the lower bound
    // never exceeds the upper.
    const size_t length =
        std::clamp(GetExtensionBlockLength(*page), kSpectrumIndexPageLength, page->bytes.size());
    return page->Body().first(length - kPageHeaderSize);
  }
  return std::nullopt;
}

IndexResult<IndexPayload> GetIndexPayload(ByteView stream) {
  if (stream.empty()) return IndexStatus::kInvalidArgument;
  const auto page = FindIndexPage(stream);
  if (!page) return IndexStatus::kAbsent;
  const int version = (*page)[kIndexVersionOffset];
  // The block count is only tested for zero; the search for a block goes by the headers and the
  // zero word.
  if (!IsIndexVersion(version) || (*page)[kBlockCountOffset] == 0) {
    return IndexStatus::kUnusable;
  }
  return IndexPayload{*page, version, (*page)[kCodingFlagsOffset]};
}

int ReadIndexVersion(ByteView stream) {
  const auto page = FindIndexPage(stream);
  return page ? (*page)[kIndexVersionOffset] : 0;
}

IndexResult<ByteView> FindIndexBlock(IndexBlock block, const IndexPayload& payload) {
  ByteReader in(payload.bytes);
  if (!in.Map(kHeadSize)) return IndexStatus::kInvalidArgument;
  // A curvature block of 144 values has the header 0x3094: number 3 and length 148, made up of two
  // words and the values. The walk ends at the zero word or when no whole word is left.
  for (auto header = in.ReadU16(); header && *header != kTerminator; header = in.ReadU16()) {
    const size_t length = *header & kBlockLengthMask;
    // A shorter length would not cover the header itself, and the subtraction below would wrap
    // round.
    if (length < kWordSize) return IndexStatus::kInconsistent;
    const auto data = in.Map(length - kWordSize);
    // The number is compared before the data is checked. A wanted block that is cut off is thus
    // `kInconsistent`, while another one that is cut off ends the search as `kAbsent`.
    if (IndexBlock{*header >> kBlockNumberShift} == block) {
      if (!data || data->size() < kWordSize) return IndexStatus::kInconsistent;
      return *data;
    }
    if (!data) break;
  }
  return IndexStatus::kAbsent;
}

IndexResult<IndexValues> ReadIndexValues(IndexBlock block, const IndexPayload& payload,
                                         CountWidth countWidth) {
  const auto data = FindIndexBlock(block, payload);
  if (!data) return data.GetStatus();
  const size_t width = block <= IndexBlock::kWedges ? kWordSize : 1;
  ByteReader in(*data);
  // `FindIndexBlock` gives at least two bytes, so the count word is there.
  size_t count = *in.ReadU16();
  // Under `kLowByte` a count word of 0x01D8 means 216, its low byte 0xD8.
  if (width == 1 && countWidth == CountWidth::kLowByte) count = static_cast<uint8_t>(count);
  const auto values = in.Map(count * width);
  if (!values) return IndexStatus::kUnusable;
  return IndexValues{*values, width};
}

IndexFeaturesWriter::IndexFeaturesWriter(int version, uint8_t codingFlags) : blockEnd_(kHeadSize) {
  constexpr uint8_t kReserved = 0;
  out_.Write(ExtensionId::kIndex, kReserved, static_cast<uint8_t>(version),
             static_cast<uint8_t>(BlocksOfVersion(version).size()), codingFlags, kReserved);
}

void IndexFeaturesWriter::BeginBlock(IndexBlock block, size_t count, size_t dataSize) {
  // Rounds up to a multiple of four: 49 position bytes and two words make 53, stored as 56. The
  // length shares its word with the block number, so it has to stay below 4096.
  const size_t length = (2 * kWordSize + dataSize + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
  // The block before may have ended in padding, so writing resumes at its rounded end.
  out_.Seek(blockEnd_);
  out_.Write(static_cast<uint16_t>(static_cast<size_t>(block) << kBlockNumberShift | length),
             static_cast<uint16_t>(count));
  blockEnd_ += length;
}

void IndexFeaturesWriter::AddBlock(IndexBlock block, std::span<const uint16_t> values) {
  BeginBlock(block, values.size(), values.size_bytes());
  for (const uint16_t value : values) out_.Write(value);
}

void IndexFeaturesWriter::AddBlock(IndexBlock block, ByteView values) {
  BeginBlock(block, values.size(), values.size());
  out_.WriteBytes(values);
}

void IndexFeaturesWriter::AddCodedBlock(IndexBlock block, ByteView code, size_t bits) {
  // The word for the bits adds to the length of the block but not to its count.
  BeginBlock(block, code.size(), kWordSize + code.size());
  out_.Write(static_cast<uint16_t>(bits));
  out_.WriteBytes(code);
}

Bytes IndexFeaturesWriter::Finish() {
  // The zero word must stand where a reader expects the next header, after the padding of the last
  // block.
  out_.Seek(blockEnd_);
  out_.Write(kTerminator);
  return out_.Take();
}

IndexResult<Bytes> AppendIndexPage(ByteView stream, ByteView features, size_t pageLength) {
  if (kPageHeaderSize + features.size() > pageLength) return IndexStatus::kDoesNotFit;
  ByteWriter out;
  out.WriteBytes(stream);
  out.Write(PageHeader{PageType::kExtension, pageLength}.Word());
  out.WriteBytes(features);
  Bytes bytes = out.Take();
  // The page must be as long as its header word says, however short the features are.
  bytes.resize(stream.size() + pageLength);
  return bytes;
}

}  // namespace kel
