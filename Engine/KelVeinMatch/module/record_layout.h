// The data of the records that the library reads and writes; zel_records.h describes the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <span>

#include "base/bytes.h"
#include "module/host_link.h"
#include "zel_records.h"

namespace kel {

struct BIRWorkRecord;
struct ModuleRecord;

/// What the companion library says about layouts on this host.
struct RecordLayout {
  bool bigEndian = false;
  uint32_t capturedHeaderSize = 0;  ///< The bytes of a capture besides its planes (110).
  uint32_t dataHeaderSize = 0;      ///< The data of a record without blocks (8).
};

/// Refuses with `kZelErrorProcessing`.
RecordLayout MeasureRecordLayout(const ModuleRecord& module);

/// The header value of a record until a capture's result replaces it.
inline constexpr uint16_t kNewHeaderValue = 0xFFFF;

/// What each block costs besides its bytes: its id and its size.
inline constexpr size_t kBlockOverhead = sizeof(uint32_t) + sizeof(uint16_t);

/// A parsed record. Every block lies inside the record's data. The view goes stale when the data is resized;
/// the functions that do so take the view and renew it.
struct BIRView {
  BIR* record = nullptr;
  BIRWorkRecord* work = nullptr;  ///< Null after `ParseBIRBlocks` alone.
  size_t blockCount = 0;
  std::array<MutableByteView, kZelMaxBlocks> blocks{};  ///< Empty from `blockCount` on.
  std::array<uint32_t, kZelMaxBlocks> blockIds{};

  std::span<const MutableByteView> Blocks() const { return std::span(blocks).first(blockCount); }

  /// The result of the image checks on the record's last capture: 0 passed.
  uint16_t HeaderValue() const;
  void SetHeaderValue(uint16_t value) const;
};

/// Parses a record and leaves the work cache alone, so any thread may call it. Refuses with
/// `kZelErrorArgument` for no data, a header without the tag 'P' and the version 1 (as a capture's data has),
/// more than `kZelMaxBlocks` blocks or sizes that overrun the record's length, and with `kZelErrorProcessing`
/// when the companion library cannot walk the header.
BIRView ParseBIRBlocks(const ModuleRecord& module, BIR& record,
                       TraceLine line = std::source_location::current());

/// Writes the header of a new record without blocks into the first `dataHeaderSize` bytes at `data`.
void WriteEmptyHeader(const RecordLayout& layout, uint8_t* data);

/// A block to be written.
struct RecordBlock {
  ByteView bytes;
  uint32_t id = 0;
};

/// The data of a record with the header of `view` and the given blocks. Refuses with `kZelErrorArgument` what
/// could not be read back: more than `kZelMaxBlocks` blocks, or one whose size needs more than 16 bits.
ModuleVector<uint8_t> ComposeRecordData(const ModuleRecord& module, const BIRView& view,
                                        std::span<const RecordBlock> blocks);

}  // namespace kel
