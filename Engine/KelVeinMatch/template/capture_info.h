// The extension that records the settings of the engine that captured a template, handled in place.
// An empty buffer or an unknown field fails without a record.
#pragma once

#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "base/error_record.h"
#include "template/page_walker.h"

namespace kel {

/// The selectors of the fields, as a host gives them.
enum class CaptureInfoField : uint16_t {
  kAll = 0,                  ///< Stands for `StampCaptureInfo`; no field to get or set.
  kMatchingMode = 0x001F,    ///< Five bits.
  kCorrectionMode = 0x0020,  ///< Set from the mode; reads as 1 when that was 2.
  kLineMapCounted = 0x0040,  ///< Set from the count; reads as 1 when that was not 0.
  kIndexType = 0x02F0,       ///< Four bits.
  kEngineVersion = 0x03FF,   ///< Ten bits.
};

/// What the engine stamps into the template of every capture.
struct CaptureStamp {
  uint32_t matchingMode = 0;
  uint32_t correctionMode = 0;
  uint32_t lineMapCount = 0;
  uint32_t engineVersion = 0;
};

/// `kAbsent` without the extension, `kMalformed` when it is shorter than six bytes.
std::optional<StreamResult> SetCaptureInfo(MutableByteView stream, CaptureInfoField field, uint64_t value,
                                           ErrorRecord& error);

/// `SetCaptureInfo` for all of the stamp's fields.
std::optional<StreamResult> StampCaptureInfo(MutableByteView stream, const CaptureStamp& stamp,
                                             ErrorRecord& error);

struct CaptureInfoValue {
  /// `kAbsent` without the extension or when its version lacks the field, `kMalformed` when it is cut short.
  StreamResult result = StreamResult::kDone;
  uint32_t value = 0;
};

std::optional<CaptureInfoValue> GetCaptureInfo(ByteView stream, CaptureInfoField field, ErrorRecord& error);

}  // namespace kel
