// The data of a capture record.
//
// K8WR6MAT reads a capture in two ways: it takes the first 152 bytes as a block of field pointers, and it
// copies "110 header bytes plus the seven plane sizes" to keep a capture whole. One layout serves both:
//
//   | field pointers | 2 spare bytes | 110-byte header | plane 0 | ... | plane 5 |
//
// The pointers and the spare bytes are counted as the seventh plane, so the sum covers everything. The
// pointers in a copy still lead to the original; `Zel_GetCaptBioDataPtrs` goes by the header and ignores
// them.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "zel_companion.h"

namespace {

constexpr uint8_t kCaptureTag = 'C';
constexpr uint16_t kCaptureVersion = 1;
constexpr size_t kCapturedHeaderSize = 110;

struct CaptureHead {
  CaptBioDataPtrs fields;
  uint8_t spare[2];  // Aligns the 32-bit arrays of the packed header that follows.
  uint8_t tag;
  uint8_t bigEndian;
  uint16_t version;
  uint16_t width;
  uint16_t height;
  uint16_t valueB;
  uint16_t valueA;
  uint16_t replaceMark;
  uint16_t result;
  uint16_t captureValues[kZelCaptureValueCount];
  uint32_t planeSizes[kZelPlaneCount];
  uint32_t sensorWords[13];
};

constexpr uint32_t kBookkeepingSize = offsetof(CaptureHead, tag);
static_assert(sizeof(CaptureHead) == kBookkeepingSize + kCapturedHeaderSize);

CaptBioDataPtrs PointInto(CaptureHead& head) {
  CaptBioDataPtrs fields{&head.tag,    &head.bigEndian,    &head.version,   &head.width,
                         &head.height, &head.valueB,       &head.valueA,    &head.replaceMark,
                         &head.result, head.captureValues, head.planeSizes, head.sensorWords};
  auto* start = reinterpret_cast<uint8_t*>(&head);
  uint8_t* next = start + sizeof head;
  for (size_t plane = 0; plane < kZelImagePlaneCount; ++plane) {
    if (head.planeSizes[plane] != 0) fields.planes[plane] = next;
    next += head.planeSizes[plane];
  }
  fields.planes[kZelImagePlaneCount] = start;
  return fields;
}

// Looks only at the field pointers, so a record of another kind need not be as long as a capture's head.
bool LooksLikeCapture(const void* data) {
  CaptBioDataPtrs fields;
  std::memcpy(&fields, data, sizeof fields);
  const auto start = reinterpret_cast<uintptr_t>(fields.planes[kZelImagePlaneCount]);
  return reinterpret_cast<uintptr_t>(fields.tag) - start == kBookkeepingSize &&
         reinterpret_cast<uintptr_t>(data) % alignof(CaptureHead) == 0;
}

CaptureHead Describe(const ZelCapture& capture) {
  CaptureHead head{.tag = kCaptureTag,
                   .bigEndian = static_cast<uint8_t>(LLCIsBigEndianSystem()),
                   .version = kCaptureVersion,
                   .width = capture.width,
                   .height = capture.height,
                   .valueB = capture.valueB,
                   .valueA = capture.valueA};
  std::ranges::copy(capture.captureValues, head.captureValues);
  for (size_t plane = 0; plane < kZelImagePlaneCount; ++plane) {
    if (capture.planes[plane] != nullptr) head.planeSizes[plane] = uint32_t{capture.width} * capture.height;
  }
  head.planeSizes[kZelImagePlaneCount] = kBookkeepingSize;
  return head;
}

}  // namespace

uint32_t Zel_CreateCaptureBIR(const ZelCapture* capture, BIRHandle* handle) {
  if (handle == nullptr) return kZelCompanionBadArgument;
  *handle = 0;
  if (capture == nullptr) return kZelCompanionBadArgument;
  const CaptureHead description = Describe(*capture);
  uint64_t size = kCapturedHeaderSize;
  for (const uint32_t planeSize : description.planeSizes) size += planeSize;
  if (size > std::numeric_limits<uint32_t>::max() - kZelBirHeaderSize) return kZelCompanionBadArgument;

  BIR* record = nullptr;
  if (const uint32_t code = Zel_AllocEmptyBIR(&record)) return code;
  record->data = static_cast<uint8_t*>(LLCMAlloc(size));
  if (record->data == nullptr) {
    LLCSafeFree(record);
    return kZelCompanionNoMemory;
  }
  record->length += static_cast<uint32_t>(size);

  auto* head = new (record->data) CaptureHead(description);
  head->fields = PointInto(*head);
  for (size_t plane = 0; plane < kZelImagePlaneCount; ++plane) {
    std::copy_n(capture->planes[plane], head->planeSizes[plane], head->fields.planes[plane]);
  }
  *handle = Zel_GetHandleFromBIR(record);
  return 0;
}

uint32_t Zel_GetCaptBioDataPtrs(void* capture, CaptBioDataPtrs* fields, uint32_t /*reserved*/) {
  if (capture == nullptr || fields == nullptr) return kZelCompanionBadArgument;
  if (!LooksLikeCapture(capture)) return kZelCompanionBadCapture;
  auto& head = *static_cast<CaptureHead*>(capture);
  if (head.tag != kCaptureTag || head.version != kCaptureVersion ||
      head.planeSizes[kZelImagePlaneCount] != kBookkeepingSize) {
    return kZelCompanionBadCapture;
  }
  *fields = PointInto(head);
  return 0;
}
