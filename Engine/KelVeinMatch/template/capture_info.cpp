/*
 * Reads and writes single bit fields of the capture-info extension inside a template, in the
 * caller's buffer. Both directions find the extension in the stream, look the field up in
 * `kLayouts` and work with the same offset and mask, so a change to that table alters writing and
 * reading together. Writing asks for all six bytes and ignores the version byte; reading checks
 * the version and needs only the bytes of its field.
 */
#include "template/capture_info.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "template/extension_stream.h"

namespace kel {
namespace {

constexpr size_t kVersionOffset = 1;
constexpr size_t kCaptureInfoSize = 6;
constexpr uint64_t kMarkedCorrectionMode = 2;

/// Where a field lies, and from which version of the extension on it is valid.
struct FieldLayout {
  CaptureInfoField field;
  size_t offset;
  unsigned mask;  ///< Over the byte at `offset` and, above bit 7, the next.
  uint8_t firstVersion;

  size_t Size() const { return mask > 0xFF ? 2 : 1; }
};

// The first three share byte 3. The engine version fills byte 4 and the low two bits of byte 5,
// whose high four bits hold the index type. Masks over the same byte must not overlap, or setting
// one field would change another.
constexpr std::array<FieldLayout, 5> kLayouts{{
    {CaptureInfoField::kMatchingMode, 3, 0x1F, 3},
    {CaptureInfoField::kCorrectionMode, 3, 0x20, 0},
    {CaptureInfoField::kLineMapCounted, 3, 0x40, 3},
    {CaptureInfoField::kEngineVersion, 4, 0x3FF, 2},
    {CaptureInfoField::kIndexType, 5, 0xF0, 3},
}};

const FieldLayout* FindLayout(CaptureInfoField field) {
  const auto layout = std::ranges::find(kLayouts, field, &FieldLayout::field);
  return layout != kLayouts.end() ? &*layout : nullptr;
}

std::optional<uint32_t> ReadField(ByteView data, const FieldLayout& layout) {
  // Only this field's bytes must be there: a five-byte extension still yields the fields of byte
  // 3, but not the engine version.
  if (layout.offset + layout.Size() > data.size()) return std::nullopt;
  unsigned bits = 0;
  // The low byte comes first. Bytes 0xA5 and 0x32 give 0x32A5, which the mask 0x3FF cuts to the
  // engine version 0x2A5.
  for (size_t i = 0; i < layout.Size(); ++i) bits |= unsigned{data[layout.offset + i]} << (8 * i);
  return (bits & layout.mask) >> std::countr_zero(layout.mask);
}

void WriteField(MutableByteView data, const FieldLayout& layout, uint64_t value) {
  if (layout.field == CaptureInfoField::kCorrectionMode) value = value == kMarkedCorrectionMode ? 1 : 0;
  if (layout.field == CaptureInfoField::kLineMapCounted) value = value != 0 ? 1 : 0;
  // The shift binds tighter than the mask, so excess high bits are dropped without an error:
  // engine version 0x7A5 is stored as 0x3A5.
  const uint64_t bits = value << std::countr_zero(layout.mask) & layout.mask;
  for (size_t i = 0; i < layout.Size(); ++i) {
    uint8_t& byte = data[layout.offset + i];
    // Clears the field's own bits and keeps its neighbours'. In byte 5 the engine version clears
    // 0x03, so the index type survives.
    byte = static_cast<uint8_t>((byte & ~(layout.mask >> (8 * i))) | bits >> (8 * i));
  }
}

/// Before version 3 the index type may be missing; the index page then knows it.
std::optional<CaptureInfoValue> GetIndexVersion(ByteView stream, ErrorRecord& error) {
  const auto index = FindExtensionInStream(stream, ExtensionId::kIndex, error);
  if (index.Failed()) return kFailed;
  if (!index) return CaptureInfoValue{.result = StreamResult::kAbsent};
  if (index->size() <= kIndexVersionOffset) return CaptureInfoValue{.result = StreamResult::kMalformed};
  return CaptureInfoValue{.value = (*index)[kIndexVersionOffset]};
}

}  // namespace

std::optional<StreamResult> SetCaptureInfo(MutableByteView stream, CaptureInfoField field, uint64_t value,
                                           ErrorRecord& error) {
  if (stream.empty()) return kFailed;
  const auto data = FindExtensionInStream(stream, ExtensionId::kCaptureInfo, error);
  if (data.Failed()) return kFailed;
  if (!data) return StreamResult::kAbsent;
  if (data->size() < kCaptureInfoSize) return StreamResult::kMalformed;
  const FieldLayout* layout = FindLayout(field);
  if (layout == nullptr) return kFailed;
  WriteField(Writable(stream, *data), *layout, value);
  return StreamResult::kDone;
}

std::optional<StreamResult> StampCaptureInfo(MutableByteView stream, const CaptureStamp& stamp,
                                             ErrorRecord& error) {
  // The index type is not stamped. A failure, which holds no value, also differs from `kDone` and
  // ends the loop.
  for (const auto& [field, value] : {std::pair(CaptureInfoField::kMatchingMode, stamp.matchingMode),
                                     std::pair(CaptureInfoField::kCorrectionMode, stamp.correctionMode),
                                     std::pair(CaptureInfoField::kLineMapCounted, stamp.lineMapCount),
                                     std::pair(CaptureInfoField::kEngineVersion, stamp.engineVersion)}) {
    const auto result = SetCaptureInfo(stream, field, value, error);
    if (result != StreamResult::kDone) return result;
  }
  return StreamResult::kDone;
}

std::optional<CaptureInfoValue> GetCaptureInfo(ByteView stream, CaptureInfoField field, ErrorRecord& error) {
  if (stream.empty()) return kFailed;
  const auto data = FindExtensionInStream(stream, ExtensionId::kCaptureInfo, error);
  if (data.Failed()) return kFailed;
  if (!data) return CaptureInfoValue{.result = StreamResult::kAbsent};
  const FieldLayout* layout = FindLayout(field);
  if (layout == nullptr) return kFailed;
  if (data->size() <= kVersionOffset) return CaptureInfoValue{.result = StreamResult::kMalformed};

  const auto value = ReadField(*data, *layout);
  // The version decides before the length does, so a field that is both too new and cut off is
  // absent, not malformed.
  if ((*data)[kVersionOffset] < layout->firstVersion) {
    if (field != CaptureInfoField::kIndexType) return CaptureInfoValue{.result = StreamResult::kAbsent};
    // A nonzero index type counts even below version 3; a zero or cut-off one sends the search to
    // the index page.
    if (value.value_or(0) == 0) return GetIndexVersion(stream, error);
  }
  if (!value) return CaptureInfoValue{.result = StreamResult::kMalformed};
  return CaptureInfoValue{.value = *value};
}

}  // namespace kel
