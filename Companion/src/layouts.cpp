// Walking packed layouts that a table of fields describes.
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>

#include "zel_companion.h"

namespace {

constexpr size_t kMaxFields = 64;

// Where each field begins, and after the last field where the layout ends.
using Offsets = std::array<uint32_t, kMaxFields + 1>;

template <typename T>
uint32_t Load(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

std::optional<uint32_t> ReadCount(const uint8_t* bytes, const LLCStructInfo& field) {
  if (field.count != 1) return std::nullopt;
  switch (field.elementSize) {
    case sizeof(uint8_t):
      return *bytes;
    case sizeof(uint16_t):
      return Load<uint16_t>(bytes);
    case sizeof(uint32_t):
      return Load<uint32_t>(bytes);
    default:
      return std::nullopt;
  }
}

std::optional<Offsets> Walk(const uint8_t* data, const LLCStructInfo* fields, uint32_t fieldCount) {
  if (fields == nullptr || fieldCount > kMaxFields) return std::nullopt;
  Offsets offsets{};
  for (uint32_t i = 0; i < fieldCount; ++i) {
    const LLCStructInfo& field = fields[i];
    std::optional<uint32_t> count;
    if (field.count >= 0) {
      count = field.count;
    } else if (field.count == -1 && data != nullptr && field.countField < i) {
      count = ReadCount(data + offsets[field.countField], fields[field.countField]);
    }
    if (!count) return std::nullopt;
    const uint64_t end = offsets[i] + uint64_t{*count} * field.elementSize;
    if (end > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    offsets[i + 1] = static_cast<uint32_t>(end);
  }
  return offsets;
}

}  // namespace

int32_t LLCGetBytesByStructInfo(const void* data, const LLCStructInfo* fields, uint32_t fieldCount,
                                uint32_t* size) {
  const auto offsets = Walk(static_cast<const uint8_t*>(data), fields, fieldCount);
  if (!offsets || size == nullptr) return 0;
  *size = (*offsets)[fieldCount];
  return 1;
}

int32_t LLCGetPtrsByStructInfo(uint8_t** pointers, uint8_t** cursor, const LLCStructInfo* fields,
                               uint32_t fieldCount) {
  if (pointers == nullptr || cursor == nullptr || *cursor == nullptr) return 0;
  const auto offsets = Walk(*cursor, fields, fieldCount);
  if (!offsets) return 0;
  for (uint32_t i = 0; i < fieldCount; ++i) pointers[i] = *cursor + (*offsets)[i];
  *cursor += (*offsets)[fieldCount];
  return 1;
}

int32_t LLCIsBigEndianSystem() { return std::endian::native == std::endian::big; }
