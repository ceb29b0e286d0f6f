#include "base/byte_stream.h"

#include <algorithm>
#include <array>

namespace kel {
namespace {

constexpr SourceFile kFile{47};

}  // namespace

Status ByteReader::Seek(size_t position, ErrorRecord& error) {
  if (position > bytes_.size()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  position_ = position;
  return kOk;
}

MutableByteView ByteWriter::Claim(size_t count) {
  if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
  position_ += count;
  return MutableByteView(bytes_).subspan(position_ - count, count);
}

void ByteWriter::WriteBytes(ByteView bytes) {
  if (!bytes.empty()) std::ranges::copy(bytes, Claim(bytes.size()).begin());
}

void ByteWriter::WriteScalar(uint64_t bits, size_t width) {
  for (uint8_t& byte : Claim(width)) {
    byte = static_cast<uint8_t>(bits);
    bits >>= 8;
  }
}

std::optional<Bytes> ReadFileStream(std::FILE& file, ErrorRecord& error) {
  constexpr size_t kBlockSize = 4096;
  std::array<uint8_t, kBlockSize> block{};
  ByteWriter contents;
  while (const size_t count = std::fread(block.data(), 1, block.size(), &file)) {
    contents.WriteBytes(ByteView(block).first(count));
  }
  if (std::ferror(&file) != 0) return Fail(kFile, ErrorCode::kStepFailed, error);
  return contents.Take();
}

Status WriteFileStream(std::FILE& file, ByteView bytes, ErrorRecord& error) {
  if (bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, &file) == 1) return kOk;
  return Fail(kFile, ErrorCode::kInvalidArgument, error);
}

}  // namespace kel
