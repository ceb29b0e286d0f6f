/*
 * Manages library records through two owners, and packs and unpacks blocks of templates. A
 * `Capture` keeps the record's pointer, while a `Record` keeps its handle and looks the pointer up
 * at each use, since calls given `Output` may create or change the record. `FromBlocks` writes the
 * layout that `Blocks` reads, so the two must change together.
 */
#include "host/records.h"

#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "host/session.h"

namespace example {
namespace {

// Where the block count and the block ids lie in a record's data; see `BIR`.
constexpr size_t kBlockCountOffset = 6;
constexpr size_t kBlockIdsOffset = 8;

// An absent plane becomes a null pointer. Any other must have exactly 640 x 480 = 307200 bytes,
// because the pointer passed on carries no length.
const uint8_t* PixelsOf(ByteSpan plane) {
  if (plane.empty()) return nullptr;
  if (plane.size() != size_t{kCaptureWidth} * kCaptureHeight) {
    throw std::invalid_argument("the images of a capture must have 640 x 480 pixels");
  }
  return plane.data();
}

ZelCapture Describe(const Planes& planes) {
  ZelCapture capture{};
  capture.width = kCaptureWidth;
  capture.height = kCaptureHeight;
  capture.planes[kZelPlanePalm] = PixelsOf(planes.palm);
  capture.planes[kZelPlaneCheckFirst] = PixelsOf(planes.checkFirst);
  capture.planes[kZelPlaneCheckSecond] = PixelsOf(planes.checkSecond);
  capture.planes[kZelPlaneAmbient] = PixelsOf(planes.ambient);
  capture.planes[kZelPlaneDistance] = PixelsOf(planes.distance);
  capture.planes[kZelPlaneSecondDistance] = PixelsOf(planes.secondDistance);
  return capture;
}

// Handle 0 stands for no record and gives null without asking the library.
BIR* Resolve(BIRHandle handle) {
  BIR* record = nullptr;
  if (handle != 0) Check(Zel_GetBIRFromHandle(handle, &record), "Zel_GetBIRFromHandle");
  return record;
}

// Copies the bytes, as the offset need not be aligned for a 16-bit read. The caller checks that
// both bytes lie within the data.
size_t ReadU16(ByteSpan data, size_t offset) {
  uint16_t value = 0;
  std::memcpy(&value, &data[offset], sizeof value);
  return value;
}

// Writes in the machine's byte order, which `ReadU16` expects: 300 becomes the bytes 44, 1 on a
// little-endian machine. The value must fit in 16 bits.
void AppendU16(std::vector<uint8_t>& data, size_t value) {
  const auto bytes = std::bit_cast<std::array<uint8_t, 2>>(static_cast<uint16_t>(value));
  data.insert(data.end(), bytes.begin(), bytes.end());
}

}  // namespace

Capture::Capture(const Planes& planes) : Capture(Describe(planes)) {}

Capture::Capture(const ZelCapture& capture) {
  BIRHandle handle = 0;
  Check(Zel_CreateCaptureBIR(&capture, &handle), "Zel_CreateCaptureBIR");
  record_.reset(Resolve(handle));
}

CaptBioDataPtrs Capture::Fields() const {
  CaptBioDataPtrs fields{};
  Check(Zel_GetCaptBioDataPtrs(record_->data, &fields, 0), "Zel_GetCaptBioDataPtrs");
  return fields;
}

Record::Record(ZelModule module, BIR* record) : module_(module), handle_(Zel_GetHandleFromBIR(record)) {}

Record Record::FromData(ZelModule module, ByteSpan data) {
  Record record(module);
  Check(Zel_CreateBIR(data.data(), static_cast<uint32_t>(data.size()), record.Output()), "Zel_CreateBIR");
  return record;
}

// Builds an 8-byte head, then a 4-byte id and a 2-byte size per block, then the contents. Two
// blocks of 100 and 200 bytes have their ids at 8, their sizes at 16 and their contents from 20,
// 320 bytes in all.
Record Record::FromBlocks(ZelModule module, std::span<const ByteSpan> blocks) {
  constexpr uint16_t kVersion = 1;
  constexpr uint16_t kUnchecked = 65535;
  std::vector<uint8_t> data{'P', std::endian::native == std::endian::big};
  AppendU16(data, kVersion);
  AppendU16(data, kUnchecked);
  AppendU16(data, blocks.size());
  // The resize fills the ids with zeros.
  data.resize(kBlockIdsOffset + blocks.size() * sizeof(uint32_t));
  for (const ByteSpan block : blocks) AppendU16(data, block.size());
  for (const ByteSpan block : blocks) data.insert(data.end(), block.begin(), block.end());
  return FromData(module, data);
}

// The source is left with handle 0, so its destructor releases nothing.
Record::Record(Record&& other) noexcept : module_(other.module_), handle_(std::exchange(other.handle_, 0)) {}

// The old record passes to the other object and is released when that one is destroyed. The
// modules are swapped as well, since a record must be released through its own.
Record& Record::operator=(Record&& other) noexcept {
  std::swap(module_, other.module_);
  std::swap(handle_, other.handle_);
  return *this;
}

// The result is ignored, because a destructor must not throw. The module must still exist at this
// point.
Record::~Record() {
  if (handle_ != 0) ZelMatch_ProcessSub(module_, kZelCommandReleaseRecord, &handle_, nullptr, nullptr);
}

BIR* Record::Get() const { return Resolve(handle_); }

ZelRecordStatus Record::Status() const {
  ZelRecordStatus status{};
  Check(ZelMatch_GetBIRInfo(module_, kZelInfoStatus, Get(), &status, nullptr), "ZelMatch_GetBIRInfo");
  return status;
}

ByteSpan Record::Data() const {
  const BIR* record = Get();
  // The record's length counts its header too, which is not part of the data.
  return record != nullptr ? ByteSpan(record->data, record->length - kZelBirHeaderSize) : ByteSpan();
}

std::vector<ByteSpan> Record::Blocks() const {
  const ByteSpan data = Data();
  if (data.empty()) return {};
  // Stored data may be damaged, and the commands read as much as they are told: every size is checked
  // against what the record holds.
  const auto require = [](bool sound) {
    if (!sound) throw std::invalid_argument("a block of the record runs past its end");
  };
  // The count lies in bytes 6 and 7, so the head must be complete before it is read.
  require(data.size() >= kBlockIdsOffset);
  const size_t count = ReadU16(data, kBlockCountOffset);
  const size_t sizes = kBlockIdsOffset + count * sizeof(uint32_t);
  size_t next = sizes + count * sizeof(uint16_t);
  require(next <= data.size());
  std::vector<ByteSpan> blocks;
  for (size_t i = 0; i < count; ++i) {
    const size_t size = ReadU16(data, sizes + i * sizeof(uint16_t));
    // Compared with what is left, not as a sum. `next` never exceeds the data size, so the
    // subtraction cannot wrap: with 320 bytes and `next` at 120, a size of 200 passes and 201
    // throws.
    require(size <= data.size() - next);
    // The spans point into the record and copy nothing.
    blocks.push_back(data.subspan(next, size));
    next += size;
  }
  return blocks;
}

}  // namespace example
