#include "module/record_layout.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "module/failure.h"

namespace kel {
namespace {

/// The fixed fields of a record's data, in the host's byte order.
struct DataHeader {
  uint8_t tag = 'P';
  uint8_t bigEndian = 0;
  uint16_t version = 1;
  uint16_t headerValue = kNewHeaderValue;
  uint16_t blockCount = 0;
};
static_assert(sizeof(DataHeader) == 8);

/// The same fields for the companion library, followed by the two arrays.
enum DataField : uint32_t { kBlockCountField = 4, kBlockIdsField, kBlockSizesField, kDataFieldCount };
constexpr uint32_t kFixedFieldCount = kBlockIdsField;
constexpr std::array<LLCStructInfo, kDataFieldCount> kDataFields{{{1, 1, 0},
                                                                  {1, 1, 0},
                                                                  {2, 1, 0},
                                                                  {2, 1, 0},
                                                                  {2, 1, 0},
                                                                  {4, -1, kBlockCountField},
                                                                  {2, -1, kBlockCountField}}};

constexpr std::array<LLCStructInfo, 12> kCapturedHeaderFields{{{1, 1, 0},
                                                               {1, 1, 0},
                                                               {2, 1, 0},
                                                               {2, 1, 0},
                                                               {2, 1, 0},
                                                               {2, 1, 0},
                                                               {2, 1, 0},
                                                               {2, 1, 0},
                                                               {2, 1, 0},
                                                               {2, kZelCaptureValueCount, 0},
                                                               {4, kZelPlaneCount, 0},
                                                               {4, 13, 0}}};

constexpr TraceLine kCapturedHeaderLine = 8653;
constexpr TraceLine kDataHeaderLine = 8658;

/// A record's data may lie at any address.
template <typename T>
T Load(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

template <typename T>
uint8_t* Store(uint8_t* bytes, const T& value) {
  std::memcpy(bytes, &value, sizeof value);
  return bytes + sizeof value;
}

uint32_t Measure(const ModuleRecord& module, std::span<const LLCStructInfo> fields, TraceLine line) {
  uint32_t size = 0;
  const auto count = static_cast<uint32_t>(fields.size());
  Require(module, LLCGetBytesByStructInfo(nullptr, fields.data(), count, &size), kZelErrorProcessing, line);
  return size;
}

}  // namespace

RecordLayout MeasureRecordLayout(const ModuleRecord& module) {
  return {.bigEndian = LLCIsBigEndianSystem() != 0,
          .capturedHeaderSize = Measure(module, kCapturedHeaderFields, kCapturedHeaderLine),
          .dataHeaderSize = Measure(module, std::span(kDataFields).first(kFixedFieldCount), kDataHeaderLine)};
}

uint16_t BIRView::HeaderValue() const { return Load<DataHeader>(record->data).headerValue; }

void BIRView::SetHeaderValue(uint16_t value) const {
  Store(record->data + offsetof(DataHeader, headerValue), value);
}

BIRView ParseBIRBlocks(const ModuleRecord& module, BIR& record, TraceLine line) {
  const auto requireSound = [&](bool condition) { Require(module, condition, kZelErrorArgument, line); };
  requireSound(record.data != nullptr && record.length >= kZelBirHeaderSize + sizeof(DataHeader));
  size_t bytesLeft = record.length - kZelBirHeaderSize - sizeof(DataHeader);

  // Every record that the library writes says what it is; a capture's data begins with pointers instead.
  const auto header = Load<DataHeader>(record.data);
  requireSound(header.tag == DataHeader{}.tag && header.version == DataHeader{}.version);

  // The companion library's walk knows no bounds, so the tables are checked before it.
  BIRView view{.record = &record, .blockCount = header.blockCount};
  requireSound(view.blockCount <= kZelMaxBlocks && view.blockCount * kBlockOverhead <= bytesLeft);
  bytesLeft -= view.blockCount * kBlockOverhead;

  std::array<uint8_t*, kDataFieldCount> fields{};
  uint8_t* cursor = record.data;
  Require(module, LLCGetPtrsByStructInfo(fields.data(), &cursor, kDataFields.data(), kDataFieldCount),
          kZelErrorProcessing, line);

  for (size_t i = 0; i < view.blockCount; ++i) {
    const size_t size = Load<uint16_t>(fields[kBlockSizesField] + i * sizeof(uint16_t));
    requireSound(size <= bytesLeft);
    view.blockIds[i] = Load<uint32_t>(fields[kBlockIdsField] + i * sizeof(uint32_t));
    view.blocks[i] = {cursor, size};
    cursor += size;
    bytesLeft -= size;
  }
  return view;
}

void WriteEmptyHeader(const RecordLayout& layout, uint8_t* data) {
  Store(data, DataHeader{.bigEndian = layout.bigEndian});
}

ModuleVector<uint8_t> ComposeRecordData(const ModuleRecord& module, const BIRView& view,
                                        std::span<const RecordBlock> blocks) {
  Require(module, blocks.size() <= kZelMaxBlocks, kZelErrorArgument);
  size_t size = sizeof(DataHeader);
  for (const RecordBlock& block : blocks) {
    Require(module, block.bytes.size() <= std::numeric_limits<uint16_t>::max(), kZelErrorArgument);
    size += kBlockOverhead + block.bytes.size();
  }

  auto header = Load<DataHeader>(view.record->data);
  header.blockCount = static_cast<uint16_t>(blocks.size());
  ModuleVector<uint8_t> data(size);
  uint8_t* out = Store(data.data(), header);
  for (const RecordBlock& block : blocks) out = Store(out, block.id);
  for (const RecordBlock& block : blocks) out = Store(out, static_cast<uint16_t>(block.bytes.size()));
  for (const RecordBlock& block : blocks) out = std::ranges::copy(block.bytes, out).out;
  return data;
}

}  // namespace kel
