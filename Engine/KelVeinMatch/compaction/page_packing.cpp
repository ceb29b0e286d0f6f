/*
 * Rewrites a stream page by page between its plain and a compact form. `ConvertPages` copies the
 * tag, then cuts out each page body and hands it to a `PageConverter`, whose output gets a fresh
 * length. The remaining helpers are building blocks for such converters, and each write helper
 * fixes the byte layout that its reader expects. A helper that fails may already have written part
 * of a page; the output is local to `ConvertPages` and is dropped with it.
 */
#include "compaction/page_packing.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "template/field_table.h"
#include "template/flag_word.h"

namespace kel {
namespace {

constexpr uint8_t kLongCountFollows = 255;

bool ConvertPage(ByteReader& in, PageConverter& converter, ByteWriter& out) {
  const auto word = in.ReadU16();
  if (!word) return false;
  const PageHeader header = PageHeader::FromWord(*word);
  // The stored length counts the header itself, so a smaller value is refused before the
  // subtraction can go below zero.
  const auto bytes =
      header.length >= kPageHeaderSize ? in.Map(header.length - kPageHeaderSize) : std::nullopt;
  if (!bytes) return false;

  ByteReader body(*bytes);
  const size_t start = out.Position();
  // The old word only holds the place. The new length is known once the body is written, so the
  // code seeks back, overwrites the word and returns to the end for the next page.
  out.Write(*word);
  if (!converter.Convert(header.type, body, out) || body.Remaining() != 0) return false;

  const size_t end = out.Position();
  out.Seek(start);
  out.Write(PageHeader{header.type, end - start}.Word());
  out.Seek(end);
  return true;
}

}  // namespace

std::optional<Bytes> ConvertPages(ByteView stream, PageConverter& converter, size_t capacity, SourceFile file,
                                  ErrorRecord& error) {
  const StageScope stage(file, error);
  if (stream.empty() || capacity < kFormatTagSize) return Fail(file, ErrorCode::kInvalidArgument, error);
  ByteReader in(stream);
  ByteWriter out;
  for (size_t i = 0; i < kFormatTagSize; ++i) out.Write(in.ReadU8().value_or(0));

  while (in.Remaining() > 0) {
    const size_t start = out.Position();
    if (!ConvertPage(in, converter, out)) return Fail(file, ErrorCode::kNotPossible, error);
    // Tested before the page length, so a page that breaks both limits is reported as a lack of
    // capacity.
    if (out.Position() > capacity) return Fail(file, ErrorCode::kInvalidArgument, error);
    if (out.Position() - start > kMaxPageLength) return Fail(file, ErrorCode::kNotPossible, error);
  }
  return out.Take();
}

bool CopyBody(ByteReader& in, ByteWriter& out) {
  // Consumes the whole body, as `ConvertPage` refuses a page with bytes left over.
  out.WriteBytes(*in.Map(in.Remaining()));
  return true;
}

EngineVector<size_t> OrderByStartX(ByteView startX) {
  EngineVector<size_t> order(startX.size());
  std::iota(order.begin(), order.end(), size_t{0});
  for (size_t i = 0; i < order.size(); ++i) {
    for (size_t j = i + 1; j < order.size(); ++j) {
      if (startX[order[j]] < startX[order[i]]) std::swap(order[i], order[j]);
    }
  }
  return order;
}

bool WriteByteSize(ByteWriter& out, ListSize size) {
  out.Write(static_cast<uint8_t>(size.width), static_cast<uint8_t>(size.height));
  return IsByteSize(size);
}

std::optional<ListSize> ReadByteSize(ByteReader& in) {
  uint8_t width = 0;
  uint8_t height = 0;
  if (!in.ReadInto(width, height)) return std::nullopt;
  return ListSize{width, height};
}

// 254 takes one byte; 255 becomes 255 and the word 255, because the byte 255 is taken as the
// marker.
void WriteShortCount(ByteWriter& out, size_t count) {
  if (count < kLongCountFollows) {
    out.Write(static_cast<uint8_t>(count));
  } else {
    out.Write(kLongCountFollows, static_cast<uint16_t>(count));
  }
}

std::optional<size_t> ReadShortCount(ByteReader& in) {
  const auto count = in.ReadU8();
  // An empty `count` does not equal the marker, so a failed read falls through and is returned as
  // empty.
  if (count == kLongCountFollows) return in.ReadU16();
  return count;
}

std::optional<Bytes> ReadSymbols(ByteReader& in, PrefixCode code, size_t bitCount) {
  const auto bytes = in.Map(BitBytes(bitCount));
  if (!bytes) return std::nullopt;
  return DecodeSymbols(code, *bytes, bitCount);
}

bool WriteShortOutline(ByteWriter& out, const SegmentList& outline) {
  out.Write(static_cast<uint16_t>(outline.dnum | kFlagWordNewStyle | kFlagWordCompacted));
  WriteShortCount(out, outline.segment.size());
  for (const Segment& polyline : outline.segment) {
    if (polyline.point.size() > UINT8_MAX) return false;
    out.Write(polyline.val, static_cast<uint8_t>(polyline.point.size()));
    for (const Point point : polyline.point) out.Write(point.x, point.y);
  }
  return true;
}

bool RestoreOutline(SegmentForm attr, ListSize size, ByteReader& in, ByteWriter& out) {
  const auto flagWord = in.ReadU16();
  const auto count = ReadShortCount(in);
  if (!flagWord || !count) return false;

  SegmentList outline{.attr = attr, .dnum = *flagWord, .size = size};
  // Grows by one polyline per successful read, so a count larger than the data ends at the first
  // missing byte.
  while (outline.segment.size() < *count) {
    Segment& polyline = outline.segment.emplace_back();
    uint8_t pointCount = 0;
    if (!in.ReadInto(polyline.val, pointCount)) return false;
    polyline.point.resize(pointCount);
    for (Point& point : polyline.point) {
      if (!in.ReadInto(point.x, point.y)) return false;
    }
  }
  ErrorRecord ignored;
  return static_cast<bool>(WriteStruct(out, LinePage{.linelist = std::move(outline)}, ignored));
}

}  // namespace kel
