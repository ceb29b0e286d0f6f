// The fixed prefix codes of the compact forms. Bits fill each byte from its most significant end.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "base/bytes.h"

namespace kel {

/// A group of bits in a code word, and what each of its values stands for.
struct CodeTier {
  static constexpr int kEscape = 256;   ///< The next tier follows.
  static constexpr int kInvalid = 257;  ///< No code word has this group.
  static constexpr int kByteBits = 8;

  int bits = 0;                  ///< 2 or 3; or `kByteBits`, when the group is the symbol itself.
  std::array<int, 8> meaning{};  ///< A negative symbol stands for its two's-complement byte.
};

/// The last tier of a code that can express every byte.
inline constexpr CodeTier kRawByteTier{.bits = CodeTier::kByteBits};

/// The tiers in the order in which they are read.
using PrefixCode = std::span<const CodeTier>;

struct BitString {
  Bytes bytes;  ///< The unused bits of the last one are 0.
  size_t bitCount = 0;
};

/// The bytes that hold `count` bits.
constexpr size_t BitBytes(size_t count) { return (count + 7) / 8; }

/// Every symbol must be in the code's alphabet.
BitString EncodeSymbols(PrefixCode code, ByteView symbols);

/// Decodes exactly `bitCount` bits, which `bytes` must hold. Empty at an invalid or unfinished code word.
std::optional<Bytes> DecodeSymbols(PrefixCode code, ByteView bytes, size_t bitCount);

}  // namespace kel
