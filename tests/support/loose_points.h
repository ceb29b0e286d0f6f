// A hand-assembled template whose packed size is known.
#pragma once

#include <cstdint>
#include <vector>

namespace kel::test {

/// A chain-code template of single points, each of which packs to 3 bytes and 5 bits.
inline std::vector<uint8_t> LoosePoints(int count) {
  const int length = 14 + 5 * count;
  std::vector<uint8_t> bytes{'H', 'B', uint8_t(length), uint8_t(0x50 | length >> 8), 200, 0, 200, 0, 0, 0,
                             0,   0,   uint8_t(count),  uint8_t(count >> 8),         0,   0};
  for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), {uint8_t(i / 100), uint8_t(i % 100), 0, 0, 0});
  return bytes;
}

}  // namespace kel::test
