// The extensions of a serialised template, handled in place. Every operation answers an empty buffer with
// code 2, unless it says otherwise, and a malformed page with 259.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "base/bytes.h"
#include "base/outcome.h"
#include "template/extension_page.h"
#include "template/page_walker.h"

namespace kel {

/// Where the data of an index extension holds the index version.
inline constexpr size_t kIndexVersionOffset = 2;

/// The length of an extension page, header included, without the extensions nested in it. Only an index
/// page has any.
size_t GetExtensionBlockLength(const StreamPage& page);

/// The data, from its id byte on, of the first extension with this id, nested ones included.
Outcome<ByteView> FindExtensionInStream(ByteView stream, ExtensionId id, ErrorRecord& error);

/// In each template, overwrites the start of the first extension with this id that has room for `data`.
/// `kAbsent` when none has; `kMalformed` at a buffer shorter than five bytes.
std::optional<StreamResult> WriteExtensionInStreams(std::span<const MutableByteView> streams, ByteView data,
                                                    ExtensionId id, ErrorRecord& error);

struct StrippedTemplates {
  StreamResult result = StreamResult::kAbsent;  ///< `kMalformed` for a buffer shorter than five bytes.
  EngineVector<Bytes> streams;                  ///< Empty for a template that had nothing to strip.
};

/// Copies of the templates without their extension pages. Those nested in the index page stay.
std::optional<StrippedTemplates> StripExtensionPages(std::span<const ByteView> streams, ErrorRecord& error);

enum class MoveResult { kMoved, kNoIndex };

/// Puts the index page last and nests the other extensions in it. Code 259, with the buffer unchanged, for
/// a second index page or when together they are too long for one header.
std::optional<MoveResult> MoveExtensionsLast(MutableByteView stream, ErrorRecord& error);

}  // namespace kel
