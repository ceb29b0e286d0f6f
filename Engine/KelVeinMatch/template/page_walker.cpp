/*
 * Steps from page header to page header by the stored lengths, checking a length against the bytes
 * that remain before following it, and finds pages by type this way.
 */
#include "template/page_walker.h"

#include <algorithm>

#include "base/byte_stream.h"

namespace kel {
namespace {

constexpr SourceFile kFile{26};

}  // namespace

// A buffer shorter than a tag starts at its own end, which keeps `Rest` in range.
PageWalker::PageWalker(ByteView stream)
    : stream_(stream),
      position_(std::min(kFormatTagSize, stream.size())),
      oldLayout_(ByteReader(stream).Read<FormatTag>() == FormatTag::kCF) {}

std::optional<StreamPage> PageWalker::Next() {
  const ByteView rest = Rest();
  if (oldLayout_ || rest.size() <= kPageHeaderSize) return std::nullopt;
  const PageHeader header = PageHeader::FromWord(*ByteReader(rest).ReadU16());
  if (header.length == 0 || header.type == PageType::kTag) return std::nullopt;
  // Tested before `position_` moves, so a page of 50 bytes with 40 left ends the walk without
  // leaving the buffer.
  malformed_ = header.length < kPageHeaderSize || header.length > rest.size();
  if (malformed_) return std::nullopt;

  const StreamPage page{header.type, position_, rest.first(header.length)};
  position_ += header.length;
  return page;
}

Outcome<ByteView> FindStreamPage(ByteView stream, PageType type, ErrorRecord& error) {
  if (stream.empty()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  PageWalker walker(stream);
  while (const auto page = walker.Next()) {
    if (page->type == type) return page->Body();
  }
  if (walker.Malformed()) return Fail(kFile, ErrorCode::kNotPossible, error);
  return kNothing;
}

}  // namespace kel
