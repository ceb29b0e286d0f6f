// Assembles templates byte by byte, sharing no code with the library's writers.
#pragma once

#include <initializer_list>

#include "base/bytes.h"

namespace kel::test {

inline Bytes Join(std::initializer_list<Bytes> pieces) {
  Bytes all;
  for (const Bytes& piece : pieces) {
    for (const uint8_t byte : piece) all.push_back(byte);
  }
  return all;
}

inline Bytes Words(std::initializer_list<int> words) {
  Bytes bytes;
  for (const int word : words) {
    bytes.push_back(static_cast<uint8_t>(word));
    bytes.push_back(static_cast<uint8_t>(word >> 8));
  }
  return bytes;
}

inline Bytes Page(int type, const Bytes& body) {
  return Join({Words({type << 12 | static_cast<int>(body.size() + 2)}), body});
}

inline Bytes Tag(char letter = 'B') { return {'H', static_cast<uint8_t>(letter)}; }

/// In a 16 × 12 image at (1, 2): one chain of value 9, five steps to the right from (3, 4).
inline Bytes ChainPage() { return Page(5, Join({Words({16, 12, 1, 2, 1, 0}), {3, 4, 9, 2, 0, 0xB0}})); }

/// In a 16 × 12 image: one polyline of value 1 from (0, 0) to (2, 0).
inline Bytes OutlinePage(int flagWord = 0x8218) {
  return Page(2, Join({Words({2, flagWord, 16, 12, 0, 0, 1}), {1, 2, 0, 0, 0, 2, 0}}));
}

inline Bytes CaptureInfoPage() { return Page(15, {2, 3, 3, 0, 0, 0}); }

inline Bytes SmallTemplate() { return Join({Tag(), ChainPage(), OutlinePage(), CaptureInfoPage()}); }

/// An index page of `length` bytes with its header, blank behind its version.
inline Bytes IndexPage(uint8_t version, size_t length) {
  Bytes data{1, 0, version};
  data.resize(length - 2);
  return Page(15, data);
}

}  // namespace kel::test
