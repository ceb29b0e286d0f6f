// The fixed Huffman code of the two large histograms in a coded index. It is built at compile time, and
// covers the values 0 to 63.
#pragma once

#include <cstddef>
#include <optional>

#include "base/bytes.h"

namespace kel {

/// Codes end to end, most significant bit first.
struct CodedBytes {
  Bytes bytes;
  size_t bits = 0;
};

/// Empty when a value has no code, or the result would be longer than the input.
std::optional<CodedBytes> HuffmanEncodeBytes(ByteView values);

/// Empty when `code` has fewer than `bits` bits, or they end within a code.
std::optional<Bytes> HuffmanDecodeBytes(ByteView code, size_t bits);

}  // namespace kel
