// Sequential access to serialised data. Scalars are stored least significant byte first.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/bytes.h"
#include "base/error_record.h"

namespace kel {

/// What a stream stores as one number.
template <typename T>
concept StreamScalar = std::integral<T> || std::is_enum_v<T>;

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
    uint64_t bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i) bits |= uint64_t{(*bytes)[i]} << (8 * i);
    return static_cast<T>(bits);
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

/// The rest of a file that the caller has opened, ready for a `ByteReader`; code 4 on a read error.
std::optional<Bytes> ReadFileStream(std::FILE& file, ErrorRecord& error);

/// Writes a finished stream to a file that the caller has opened; code 2 on a short write.
Status WriteFileStream(std::FILE& file, ByteView bytes, ErrorRecord& error);

}  // namespace kel
