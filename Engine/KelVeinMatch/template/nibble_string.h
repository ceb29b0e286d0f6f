#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

namespace kel {

/// The bytes that hold `count` 4-bit values.
constexpr size_t NibbleBytes(size_t count) { return (count + 1) / 2; }

/// Value `index` of a nibble string: the low half of each byte comes first.
constexpr uint8_t NibbleAt(ByteView bytes, size_t index) {
  return static_cast<uint8_t>(bytes[index / 2] >> (4 * (index % 2)) & 0xF);
}

/// 4-bit values packed two to a byte. With an odd count the last high half is 0.
struct NibbleString {
  Bytes bytes;
  size_t count = 0;

  /// Appends a value from 0 to 15.
  void Append(int nibble) {
    if (count++ % 2 == 0) {
      bytes.push_back(static_cast<uint8_t>(nibble));
    } else {
      bytes.back() = static_cast<uint8_t>(bytes.back() | nibble << 4);
    }
  }
};

}  // namespace kel
