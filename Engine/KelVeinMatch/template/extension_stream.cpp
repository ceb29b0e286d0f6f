#include "template/extension_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/byte_stream.h"

namespace kel {
namespace {

constexpr SourceFile kFile{34};

/// The page lengths of the known index versions.
constexpr size_t kShortIndexLength = 256;
constexpr size_t kStandardIndexLength = 534;
constexpr size_t kLongIndexLength = 1072;

/// Where the data of an index extension has its first block.
constexpr size_t kIndexBlocksOffset = 6;

bool IsExtension(const StreamPage& page, ExtensionId id) {
  return page.type == PageType::kExtension && !page.Body().empty() && ExtensionId{page.Body().front()} == id;
}

/// An index of unknown version ends at the first extension header behind its blocks and their zero word.
std::optional<size_t> ScanForIndexEnd(ByteView page) {
  ByteReader in(page);
  if (!in.Map(kPageHeaderSize + kIndexBlocksOffset)) return std::nullopt;
  for (auto word = in.ReadU16(); word != 0; word = in.ReadU16()) {
    const size_t length = word ? PageHeader::FromWord(*word).length : 0;
    if (length < kPageHeaderSize || !in.Map(length - kPageHeaderSize)) return std::nullopt;
  }
  for (size_t offset = in.Position(); offset + kPageHeaderSize <= page.size(); ++offset) {
    const uint16_t word = *ByteReader(page.subspan(offset)).ReadU16();
    if (PageHeader::FromWord(word).type == PageType::kExtension) return offset;
  }
  return std::nullopt;
}

size_t IndexLength(const StreamPage& page) {
  switch (page.Body()[kIndexVersionOffset]) {
    case 1:
      return kShortIndexLength;
    case 2:
    case 3:
      return kStandardIndexLength;
    case 4:
      return page.bytes.size() >= kLongIndexLength ? kLongIndexLength : kStandardIndexLength;
    default:
      return ScanForIndexEnd(page.bytes).value_or(page.bytes.size());
  }
}

/// The data of the first extension with this id and at least `leastSize` bytes.
Outcome<ByteView> FindExtension(ByteView stream, ExtensionId id, size_t leastSize, ErrorRecord& error) {
  PageWalker walker(stream);
  while (const auto page = walker.Next()) {
    if (page->type != PageType::kExtension) continue;
    const size_t length = GetExtensionBlockLength(*page);
    const ByteView data = page->Body().first(length - kPageHeaderSize);
    if (IsExtension(*page, id) && data.size() >= leastSize) return data;
    walker.StepInto(*page, length);
  }
  if (walker.Malformed()) return Fail(kFile, ErrorCode::kNotPossible, error);
  return kNothing;
}

/// Empty when the template has no extension.
std::optional<Bytes> StripExtensions(ByteView stream, ErrorRecord& error) {
  ByteWriter out;
  out.WriteBytes(stream.first(kFormatTagSize));
  bool stripped = false;
  PageWalker walker(stream);
  while (const auto page = walker.Next()) {
    const bool isExtension = page->type == PageType::kExtension;
    out.WriteBytes(page->bytes.subspan(isExtension ? GetExtensionBlockLength(*page) : 0));
    stripped = stripped || isExtension;
  }
  if (walker.Malformed()) return Fail(kFile, ErrorCode::kNotPossible, error);
  if (!stripped) return Bytes();

  // Padding goes, but pages that the walk cannot pass must not be lost.
  const ByteView rest = walker.Rest();
  if (rest.size() > kPageHeaderSize && ByteReader(rest).ReadU16() != 0) out.WriteBytes(rest);
  return out.Take();
}

}  // namespace

size_t GetExtensionBlockLength(const StreamPage& page) {
  if (!IsExtension(page, ExtensionId::kIndex) || page.Body().size() <= kIndexVersionOffset) {
    return page.bytes.size();
  }
  return std::min(IndexLength(page), page.bytes.size());
}

Outcome<ByteView> FindExtensionInStream(ByteView stream, ExtensionId id, ErrorRecord& error) {
  if (stream.empty()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  return FindExtension(stream, id, 0, error);
}

std::optional<StreamResult> WriteExtensionInStreams(std::span<const MutableByteView> streams, ByteView data,
                                                    ExtensionId id, ErrorRecord& error) {
  if (streams.empty() || data.empty()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  StreamResult result = StreamResult::kAbsent;
  for (const MutableByteView stream : streams) {
    if (stream.size() < kMinWalkableSize) return StreamResult::kMalformed;
    const auto block = FindExtension(stream, id, data.size(), error);
    if (block.Failed()) return kFailed;
    if (!block) continue;
    // A host may hand back the very bytes that it found.
    std::memmove(Writable(stream, *block).data(), data.data(), data.size());
    result = StreamResult::kDone;
  }
  return result;
}

std::optional<StrippedTemplates> StripExtensionPages(std::span<const ByteView> streams, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (streams.empty()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  StrippedTemplates stripped;
  for (const ByteView stream : streams) {
    if (stream.size() < kMinWalkableSize) return StrippedTemplates{.result = StreamResult::kMalformed};
    auto copy = StripExtensions(stream, error);
    if (!copy) return kFailed;
    if (!copy->empty()) stripped.result = StreamResult::kDone;
    stripped.streams.push_back(std::move(*copy));
  }
  return stripped;
}

std::optional<MoveResult> MoveExtensionsLast(MutableByteView stream, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (stream.empty()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  ByteWriter reordered;
  ByteWriter otherExtensions;
  std::optional<StreamPage> index;
  PageWalker walker(stream);
  while (const auto page = walker.Next()) {
    if (!IsExtension(*page, ExtensionId::kIndex)) {
      (page->type == PageType::kExtension ? otherExtensions : reordered).WriteBytes(page->bytes);
    } else if (std::exchange(index, page)) {
      return Fail(kFile, ErrorCode::kNotPossible, error);
    }
  }
  if (walker.Malformed()) return Fail(kFile, ErrorCode::kNotPossible, error);
  if (!index) return MoveResult::kNoIndex;

  const PageHeader header{PageType::kExtension, index->bytes.size() + otherExtensions.Position()};
  if (header.length > kMaxPageLength) return Fail(kFile, ErrorCode::kNotPossible, error);
  reordered.Write(header.Word());
  reordered.WriteBytes(index->Body());
  reordered.WriteBytes(otherExtensions.Take());
  std::ranges::copy(reordered.Take(), stream.subspan(kFormatTagSize).begin());
  return MoveResult::kMoved;
}

}  // namespace kel
