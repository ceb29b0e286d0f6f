// Steps through a serialised template in place, without decoding it.
#pragma once

#include <cstddef>
#include <optional>

#include "base/bytes.h"
#include "base/outcome.h"
#include "template/stream_format.h"

namespace kel {

/// The answer of an in-place operation. The engine hands these numbers on.
enum class StreamResult { kDone = 0, kMalformed = 1, kAbsent = 2 };

/// The shortest buffer that the in-place operations accept: a tag, a header and one byte.
inline constexpr size_t kMinWalkableSize = kFormatTagSize + kPageHeaderSize + 1;

/// A page that lies wholly inside the walked buffer.
struct StreamPage {
  PageType type = PageType::kNone;
  size_t offset = 0;  ///< Of the header in the buffer.
  ByteView bytes;     ///< Header and body.

  ByteView Body() const { return bytes.subspan(kPageHeaderSize); }
};

/// Follows the stored page lengths, and trusts none of them.
class PageWalker {
 public:
  /// Starts behind the tag.
  explicit PageWalker(ByteView stream);

  /// The next page. Empty when fewer than three bytes remain, at a page of unstated length, at the tag of
  /// a further template, and at a malformed page.
  std::optional<StreamPage> Next();

  /// Goes on `length` bytes into `page`, at the pages nested in it.
  void StepInto(const StreamPage& page, size_t length) { position_ = page.offset + length; }

  /// Whether the walk ended at a page that overruns the buffer or is shorter than its header.
  bool Malformed() const { return malformed_; }

  /// What has not been walked.
  ByteView Rest() const { return stream_.subspan(position_); }

 private:
  ByteView stream_;
  size_t position_;
  bool oldLayout_;
  bool malformed_ = false;
};

/// The body of the first page of a type; nothing when the walk meets none. Code 2 for an empty buffer, 259
/// for a malformed page.
Outcome<ByteView> FindStreamPage(ByteView stream, PageType type, ErrorRecord& error);

/// The writable form of `part`, which was found in `stream`.
inline MutableByteView Writable(MutableByteView stream, ByteView part) {
  return stream.subspan(static_cast<size_t>(part.data() - stream.data()), part.size());
}

}  // namespace kel
