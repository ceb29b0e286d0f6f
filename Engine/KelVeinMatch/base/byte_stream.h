// Sequential access to serialised data. Scalars are stored least significant byte first.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/bytes.h"
#include "base/error_record.h"
#include "base/outcome.h"

namespace kel {

/// What a stream stores as one number.
template <typename T>
concept StreamScalar = std::integral<T> || std::is_enum_v<T>;

/// The scalar that `bytes`, as many as it is wide, store.
template <StreamScalar T>
T ScalarFromBytes(ByteView bytes) {
  uint64_t bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) bits |= uint64_t{bytes[i]} << (8 * i);
  return static_cast<T>(bits);
}

/// Reads bytes that somebody else owns, and never beyond their end. A read that does not fit takes
/// nothing and records nothing: the end of the data is no failure.
class ByteReader {
 public:
  explicit ByteReader(ByteView bytes) : bytes_(bytes) {}

  size_t Position() const { return position_; }
  size_t Remaining() const { return bytes_.size() - position_; }

  /// Moves to an offset from the start; code 2 beyond the end.
  Status Seek(size_t position, ErrorRecord& error);

  /// The next `count` bytes, without a copy.
  std::optional<ByteView> Map(size_t count) {
    if (count > Remaining()) return std::nullopt;
    position_ += count;
    return bytes_.subspan(position_ - count, count);
  }

  template <StreamScalar T>
  std::optional<T> Read() {
    const auto bytes = Map(sizeof(T));
    if (!bytes) return std::nullopt;
    return ScalarFromBytes<T>(*bytes);
  }
  std::optional<uint8_t> ReadU8() { return Read<uint8_t>(); }
  std::optional<uint16_t> ReadU16() { return Read<uint16_t>(); }
  std::optional<uint32_t> ReadU32() { return Read<uint32_t>(); }

  /// Reads several scalars in order, each as wide as its type: all of them, or none.
  template <StreamScalar... T>
  [[nodiscard]] bool ReadInto(T&... values) {
    if ((sizeof(T) + ...) > Remaining()) return false;
    ((values = *Read<T>()), ...);
    return true;
  }

 private:
  ByteView bytes_;
  size_t position_ = 0;
};

/// Writes into a growing buffer of engine memory.
class ByteWriter {
 public:
  size_t Position() const { return position_; }

  /// Moves to an offset from the start. Writing beyond the end fills the gap with zeros.
  void Seek(size_t position) { position_ = position; }

  void WriteBytes(ByteView bytes);

  /// Writes scalars in order, each as wide as its type.
  template <StreamScalar... T>
  void Write(T... values) {
    (WriteScalar(static_cast<uint64_t>(values), sizeof(T)), ...);
  }

  /// Hands out what was written and leaves the writer empty.
  Bytes Take() {
    position_ = 0;
    return std::exchange(bytes_, {});
  }

 private:
  MutableByteView Claim(size_t count);
  void WriteScalar(uint64_t bits, size_t width);

  Bytes bytes_;
  size_t position_ = 0;
};

/// Reads and writes a file that the caller has opened and closes, at the stream's position. Positions count
/// from the start of the file. A new stream stands at 0 and leaves the file where the caller left it until it
/// seeks to another position. A file cannot be mapped, so `Map` hands out a copy. Reads and writes may follow
/// each other in any order: where the file turns from one to the other, the stream makes the repositioning
/// call that a C stream needs there, which moves nothing. An error indicator that the caller has set on the
/// file stays set, and while it is, a read that meets the end of the data fails with code 4 as well.
class FileStream {
 public:
  explicit FileStream(std::FILE& file) : file_(&file) {}

  size_t Position() const { return position_; }

  /// Moves to an offset from the start of the file, unless the stream is there already; code 2 when the file
  /// cannot go there. After a failed seek, read or write the file may stand anywhere, so the next seek moves
  /// it even to the stream's own position, and so does the next read or write (code 4 when it cannot). Once
  /// the file is back in place, the stream clears the file's error indicator if the failure set it; one that
  /// was set before, as by the caller, stays set.
  Status Seek(size_t position, ErrorRecord& error);

  /// The next `count` bytes, read into a block of their own. Nothing at the end of the data: the position
  /// stays, and so does the file's. Code 4 when the file reports an error, when it cannot be moved back
  /// over the bytes that a read past its end took, as a pipe cannot, or when it cannot turn from writing to
  /// reading.
  Outcome<Bytes> Map(size_t count, ErrorRecord& error);

  template <StreamScalar T>
  Outcome<T> Read(ErrorRecord& error) {
    std::array<uint8_t, sizeof(T)> bytes{};
    const Outcome<size_t> read = ReadBlock(bytes, error);
    if (!read) return read.Reason();
    position_ += sizeof(T);
    return ScalarFromBytes<T>(bytes);
  }

  /// Code 2 when the file takes fewer bytes; the position stays. Code 4 when the file cannot turn from
  /// reading to writing.
  Status WriteBytes(ByteView bytes, ErrorRecord& error);

  template <StreamScalar T>
  Status Write(T value, ErrorRecord& error) {
    std::array<uint8_t, sizeof(T)> bytes{};
    auto bits = static_cast<uint64_t>(value);
    for (uint8_t& byte : bytes) {
      byte = static_cast<uint8_t>(bits);
      bits >>= 8;
    }
    return WriteBytes(bytes, error);
  }

 private:
  /// Fills `destination` from the file without moving the position: its size, or nothing when the file ends
  /// first, which leaves the file where it was. Code 4 when the file reports an error, or cannot go back or
  /// turn to reading.
  Outcome<size_t> ReadBlock(MutableByteView destination, ErrorRecord& error);

  /// Moves the file back by `count` bytes that a read took; code 4 when it cannot.
  Status GiveBack(size_t count, ErrorRecord& error);

  enum class Access : uint8_t { kNone, kRead, kWrite };

  /// Readies the file for `access` at the stream's position. A C stream must be repositioned between writing
  /// and reading, and a seek to where it stands serves; code 4 when the file cannot seek.
  Status Turn(Access access, ErrorRecord& error);

  /// Notes that a seek has put the file at the stream's position.
  void Rejoin();

  bool ErrorIndicatorSet() const { return std::ferror(file_) != 0; }

  /// Passes on the failure of a call on the file. After it, where the file stands is not known any more.
  /// `indicatorWasSet` tells whether the file's error indicator was set before that call: only one that the
  /// call set is the stream's to clear.
  Failure LoseStep(Failure failure, bool indicatorWasSet) {
    inStep_ = false;
    clearsIndicator_ = clearsIndicator_ || (!indicatorWasSet && ErrorIndicatorSet());
    return failure;
  }

  std::FILE* file_;
  size_t position_ = 0;
  Access last_ = Access::kNone;   ///< How the file was used since it was last repositioned.
  bool inStep_ = true;            ///< Whether the file stands where the stream does.
  bool clearsIndicator_ = false;  ///< Whether a failure has set the error indicator, which was clear.
};

}  // namespace kel
