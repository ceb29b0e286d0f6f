/*
 * Turns byte symbols into a bit string and back by means of tiered prefix codes. Each symbol is
 * looked up tier by tier, with an escape group leading to the next tier, and the reader walks the
 * same tiers in the same order. Both directions share `Meaning`, which keeps them in step.
 */
#include "compaction/prefix_code.h"

#include <cassert>

namespace kel {
namespace {

constexpr int kTopBit = 0x80;

// A stored -1 becomes 255. The escape and invalid marks lie above 255, so no symbol can match them
// in `FindGroup`.
int Meaning(const CodeTier& tier, int group) {
  if (tier.bits == CodeTier::kByteBits) return group;
  const int meaning = tier.meaning[group];
  return meaning < 0 ? static_cast<uint8_t>(meaning) : meaning;
}

std::optional<int> FindGroup(const CodeTier& tier, int meaning) {
  for (int group = 0; group < 1 << tier.bits; ++group) {
    if (Meaning(tier, group) == meaning) return group;
  }
  return std::nullopt;
}

// Writes the highest bit first: group 5 in 3 bits at the start of a string gives the byte 0xA0.
void AppendGroup(int group, int bits, BitString& out) {
  for (int bit = bits - 1; bit >= 0; --bit, ++out.bitCount) {
    if (out.bitCount % 8 == 0) out.bytes.push_back(0);
    if ((group >> bit & 1) != 0) out.bytes.back() |= static_cast<uint8_t>(kTopBit >> out.bitCount % 8);
  }
}

void AppendSymbol(PrefixCode code, uint8_t symbol, BitString& out) {
  for (const CodeTier& tier : code) {
    const auto group = FindGroup(tier, symbol);
    assert(group || &tier != &code.back());
    // The escape is always the group of ones.
    AppendGroup(group.value_or((1 << tier.bits) - 1), tier.bits, out);
    if (group) return;
  }
}

std::optional<uint8_t> ReadSymbol(PrefixCode code, ByteView bytes, size_t bitCount, size_t& position) {
  for (const CodeTier& tier : code) {
    // Stops before a group that would run past `bitCount`, so padding bits are never taken for a
    // code word.
    if (position + tier.bits > bitCount) break;
    int group = 0;
    for (int bit = 0; bit < tier.bits; ++bit, ++position) {
      group = group << 1 | ((bytes[position / 8] & kTopBit >> position % 8) != 0 ? 1 : 0);
    }
    const int meaning = Meaning(tier, group);
    if (meaning == CodeTier::kInvalid) break;
    if (meaning != CodeTier::kEscape) return static_cast<uint8_t>(meaning);
  }
  return std::nullopt;
}

}  // namespace

BitString EncodeSymbols(PrefixCode code, ByteView symbols) {
  BitString out;
  out.bytes.reserve(symbols.size());
  for (const uint8_t symbol : symbols) AppendSymbol(code, symbol, out);
  return out;
}

std::optional<Bytes> DecodeSymbols(PrefixCode code, ByteView bytes, size_t bitCount) {
  Bytes symbols;
  // An upper bound, since every symbol takes at least the first tier's bits.
  symbols.reserve(bitCount / code.front().bits);
  for (size_t position = 0; position < bitCount;) {
    const auto symbol = ReadSymbol(code, bytes, bitCount, position);
    if (!symbol) return std::nullopt;
    symbols.push_back(*symbol);
  }
  return symbols;
}

}  // namespace kel
