#include "base/byte_stream.h"

#include <algorithm>
#include <limits>
#include <utility>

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

Status FileStream::Seek(size_t position, ErrorRecord& error) {
  if (inStep_ && position == position_) return kOk;
  if (!std::in_range<long>(position)) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  // A seek that fails may still have moved the file, as one does that writes out only a part of the buffer.
  const bool indicatorWasSet = ErrorIndicatorSet();
  if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) {
    return LoseStep(Fail(kFile, ErrorCode::kInvalidArgument, error), indicatorWasSet);
  }
  position_ = position;
  Rejoin();
  return kOk;
}

Outcome<Bytes> FileStream::Map(size_t count, ErrorRecord& error) {
  // The block grows with what the file delivers, so that a count beyond its end costs no more memory than
  // the file holds.
  constexpr size_t kMostAtOnce = 65536;
  Bytes bytes;
  while (bytes.size() < count) {
    const size_t start = bytes.size();
    bytes.resize(start + std::min(kMostAtOnce, count - start));
    const Outcome<size_t> read = ReadBlock(MutableByteView(bytes).subspan(start), error);
    if (!read) {
      // The blocks before took their bytes from the file: they go back as well.
      if (!read.Failed() && !GiveBack(start, error)) return kFailed;
      return read.Reason();
    }
  }
  position_ += count;
  return bytes;
}

Status FileStream::WriteBytes(ByteView bytes, ErrorRecord& error) {
  if (bytes.empty()) return kOk;
  if (!Turn(Access::kWrite, error)) return kFailed;
  // A short write may have taken some of the bytes, and moved the file past the position.
  const bool indicatorWasSet = ErrorIndicatorSet();
  if (std::fwrite(bytes.data(), bytes.size(), 1, file_) != 1) {
    return LoseStep(Fail(kFile, ErrorCode::kInvalidArgument, error), indicatorWasSet);
  }
  position_ += bytes.size();
  return kOk;
}

Outcome<size_t> FileStream::ReadBlock(MutableByteView destination, ErrorRecord& error) {
  if (destination.empty()) return size_t{0};
  if (!Turn(Access::kRead, error)) return kFailed;
  // An error indicator that was set already makes the end of the data a failure too.
  const bool indicatorWasSet = ErrorIndicatorSet();
  const size_t read = std::fread(destination.data(), 1, destination.size(), file_);
  if (read == destination.size()) return read;
  if (ErrorIndicatorSet()) return LoseStep(Fail(kFile, ErrorCode::kStepFailed, error), indicatorWasSet);
  // The file ended inside the block, past the stream's position: without the bytes going back, a seek to
  // that position would do nothing and the next write would land where the file ends.
  if (!GiveBack(read, error)) return kFailed;
  return kNothing;
}

Status FileStream::GiveBack(size_t count, ErrorRecord& error) {
  // Steps that a 32-bit `long` holds, as on Windows.
  constexpr auto kLongest = static_cast<size_t>(std::numeric_limits<long>::max());
  for (size_t step = 0; count > 0; count -= step) {
    step = std::min(count, kLongest);
    const bool indicatorWasSet = ErrorIndicatorSet();
    if (std::fseek(file_, -static_cast<long>(step), SEEK_CUR) != 0) {
      return LoseStep(Fail(kFile, ErrorCode::kStepFailed, error), indicatorWasSet);
    }
    last_ = Access::kNone;
  }
  return kOk;
}

void FileStream::Rejoin() {
  // The failure that left the file elsewhere may have set its error indicator, which would make the end of
  // the data look like another failure. One that the caller had set is the caller's to clear.
  if (clearsIndicator_) std::clearerr(file_);
  clearsIndicator_ = false;
  inStep_ = true;
  last_ = Access::kNone;
}

Status FileStream::Turn(Access access, ErrorRecord& error) {
  if (!inStep_) {
    // A failed call left the file somewhere else: the stream reads and writes at its own position.
    if (!std::in_range<long>(position_) || std::fseek(file_, static_cast<long>(position_), SEEK_SET) != 0) {
      return Fail(kFile, ErrorCode::kStepFailed, error);
    }
    Rejoin();
  }
  const bool indicatorWasSet = ErrorIndicatorSet();
  if (last_ != Access::kNone && last_ != access && std::fseek(file_, 0, SEEK_CUR) != 0) {
    return LoseStep(Fail(kFile, ErrorCode::kStepFailed, error), indicatorWasSet);
  }
  last_ = access;
  return kOk;
}

}  // namespace kel
