/*
 * Encodes and decodes bytes below 64 with one Huffman tree that is fixed at compile time. The
 * encoder reads the code and length stored in a leaf, while the decoder walks from the root along
 * the children. Both use the same constant tree, so no table travels with the data. Any change to
 * the frequencies or to the choice among equal weights makes stored codes unreadable.
 */
#include "index/index_code.h"

#include <array>
#include <cstdint>

namespace kel {
namespace {

constexpr int kSymbols = 64;
constexpr std::array kCommonFrequencies{35, 25, 20, 15, 10, 10, 5, 4, 3, 2};  // All other values have 1.

// Joining 64 leaves in pairs takes 63 more nodes, 127 in all, and the last one made is the root,
// 126.
constexpr int kNodes = 2 * kSymbols - 1;
constexpr int kRoot = kNodes - 1;

constexpr size_t kBitsPerByte = 8;
constexpr unsigned kFirstBit = 0x80;

/// The leaves come first, numbered by their value.
struct CodeNode {
  int weight = 0;  ///< 0 once the node has a parent.
  std::array<int, 2> children{};
  uint32_t code = 0;  ///< The way from the root: 0 for a first child, 1 for a second.
  int length = 0;
};

using CodeTree = std::array<CodeNode, kNodes>;

/// Among equal weights the later node is the lighter. That choice is part of the format.
constexpr int FindLightest(const CodeTree& tree) {
  // The scan runs downwards and replaces only on a smaller weight, so the highest number wins a
  // tie. The first pair joined is therefore 63 and 62, both of weight 1.
  int lightest = -1;
  for (int node = kRoot; node >= 0; --node) {
    if (tree[node].weight > 0 && (lightest < 0 || tree[node].weight < tree[lightest].weight)) lightest = node;
  }
  return lightest;
}

constexpr CodeTree BuildIndexCodeTree() {
  CodeTree tree{};
  for (size_t value = 0; value < kSymbols; ++value) {
    tree[value].weight = value < kCommonFrequencies.size() ? kCommonFrequencies[value] : 1;
  }
  for (int node = kSymbols; node < kNodes; ++node) {
    int weight = 0;
    for (int& child : tree[node].children) {
      child = FindLightest(tree);
      weight += tree[child].weight;
      // A weight of 0 hides the node from the next search, so the second child differs from the
      // first.
      tree[child].weight = 0;
    }
    tree[node].weight = weight;
  }
  // A parent has a higher number than its children, so going down completes its code before they
  // extend it.
  for (int node = kRoot; node >= kSymbols; --node) {
    for (const uint32_t bit : {0U, 1U}) {
      CodeNode& child = tree[tree[node].children[bit]];
      child.code = tree[node].code << 1 | bit;
      child.length = tree[node].length + 1;
    }
  }
  return tree;
}

constexpr CodeTree kTree = BuildIndexCodeTree();

}  // namespace

std::optional<CodedBytes> HuffmanEncodeBytes(ByteView values) {
  CodedBytes coded;
  for (const uint8_t value : values) {
    if (value >= kSymbols) return std::nullopt;
    for (int bit = kTree[value].length - 1; bit >= 0; --bit, ++coded.bits) {
      // With 10 bits written, the next has place 2 in the second byte, which is mask 0x20.
      const size_t place = coded.bits % kBitsPerByte;
      if (place == 0) coded.bytes.push_back(0);
      if ((kTree[value].code >> bit & 1) != 0) coded.bytes.back() |= static_cast<uint8_t>(kFirstBit >> place);
    }
  }
  if (coded.bytes.size() > values.size()) return std::nullopt;
  return coded;
}

std::optional<Bytes> HuffmanDecodeBytes(ByteView code, size_t bits) {
  if (bits > code.size() * kBitsPerByte) return std::nullopt;
  Bytes values;
  int node = kRoot;
  for (size_t bit = 0; bit < bits; ++bit) {
    const bool second = (code[bit / kBitsPerByte] & kFirstBit >> bit % kBitsPerByte) != 0;
    // Only inner nodes are followed; a leaf gives its value and sends the walk back to the root.
    node = kTree[node].children[second ? 1 : 0];
    if (node < kSymbols) {
      values.push_back(static_cast<uint8_t>(node));
      node = kRoot;
    }
  }
  if (node != kRoot) return std::nullopt;
  return values;
}

}  // namespace kel
