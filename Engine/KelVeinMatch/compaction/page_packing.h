// What the two compact forms share. docs/template-format.md describes every byte.
//
// The helpers record nothing: whatever a form cannot carry or cannot read is the same failure, code 259,
// which `ConvertPages` records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/byte_stream.h"
#include "compaction/prefix_code.h"
#include "imaging/segment_list.h"
#include "template/page_list.h"

namespace kel {

/// Packs or restores the pages of one stream, in order.
class PageConverter {
 public:
  virtual ~PageConverter() = default;

  /// Reads the whole of one body and writes its other form. False when that is not possible.
  virtual bool Convert(PageType type, ByteReader& in, ByteWriter& out) = 0;
};

/// Copies the tag and converts every page. Code 2 for an empty stream or a result of more than `capacity`
/// bytes; 259 for a bad page length, or a page that the converter refuses or does not read to its end.
std::optional<Bytes> ConvertPages(ByteView stream, PageConverter& converter, size_t capacity, SourceFile file,
                                  ErrorRecord& error);

/// The conversion of a page that a form leaves as it is.
bool CopyBody(ByteReader& in, ByteWriter& out);

/// The positions of the lines, by ascending start x. Equal ones stand as an exchange sort leaves them, which
/// is part of both forms.
EngineVector<size_t> OrderByStartX(ByteView startX);

/// Whether width and height each fit a byte.
constexpr bool IsByteSize(ListSize size) { return size.width <= UINT8_MAX && size.height <= UINT8_MAX; }

/// Width and height as one byte each; false when they do not fit.
bool WriteByteSize(ByteWriter& out, ListSize size);
std::optional<ListSize> ReadByteSize(ByteReader& in);

/// A count of up to 65535: one byte below 255, else 255 and a word.
void WriteShortCount(ByteWriter& out, size_t count);
std::optional<size_t> ReadShortCount(ByteReader& in);

/// Reads the bytes of a coded stream of `bitCount` bits, and decodes them.
std::optional<Bytes> ReadSymbols(ByteReader& in, PrefixCode code, size_t bitCount);

/// A line page from its flag word on, which is marked as packed. False for a polyline of over 255 points.
bool WriteShortOutline(ByteWriter& out, const SegmentList& outline);

/// Writes the plain body of such a line page, with the two fields that the packed one may lack.
bool RestoreOutline(SegmentForm attr, ListSize size, ByteReader& in, ByteWriter& out);

}  // namespace kel
