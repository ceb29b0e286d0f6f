#include "base/byte_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

namespace kel {
namespace {

TEST(ByteReader, AReadThatDoesNotFitTakesNothing) {
  const Bytes bytes{0xFE, 0xFF, 0x34, 0x12, 0x07};
  ByteReader in(bytes);
  EXPECT_EQ(in.Read<int16_t>(), -2);
  uint16_t first = 0;
  uint16_t second = 0;
  EXPECT_FALSE(in.ReadU32());
  EXPECT_FALSE(in.ReadInto(first, second));
  EXPECT_FALSE(in.Map(SIZE_MAX));
  EXPECT_EQ(in.ReadU16(), 0x1234);
  EXPECT_EQ(in.Map(1)->data(), &bytes[4]);

  ErrorRecord error;
  EXPECT_TRUE(in.Seek(5, error));
  EXPECT_FALSE(in.Seek(6, error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

TEST(ByteWriter, OverwritesAndFillsGapsAfterSeeking) {
  ByteWriter out;
  out.Write(uint32_t{0x04030201}, int16_t{-2});
  out.Seek(1);
  out.WriteBytes(Bytes{9});
  out.Seek(8);
  out.Write(uint8_t{7});
  EXPECT_EQ(out.Take(), (Bytes{1, 9, 3, 4, 0xFE, 0xFF, 0, 0, 7}));
}

/// A file of the bytes 0, 1, 2, ... 249, 0, 1, ... opened for reading and writing, or only for `mode`.
class FileStreamTest : public testing::Test {
 protected:
  static constexpr size_t kFileSize = 5000;

  std::FILE* Open(const char* mode = "rb+") {
    file_ = std::fopen(path_.c_str(), mode);
    EXPECT_NE(file_, nullptr);
    return file_;
  }

  void SetUp() override {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (size_t i = 0; i < kFileSize; ++i) std::fputc(static_cast<int>(i % 250), file);
    std::fclose(file);
  }
  void TearDown() override {
    if (file_ != nullptr) std::fclose(std::exchange(file_, nullptr));
    std::remove(path_.c_str());
  }

 private:
  std::string path_ = testing::TempDir() + "file_stream_test.bin";
  std::FILE* file_ = nullptr;
};

TEST_F(FileStreamTest, ReadsOnlyWhatIsAskedForAndSeeksFromTheStartOfTheFile) {
  std::FILE* file = Open();
  ASSERT_EQ(std::fseek(file, 1000, SEEK_SET), 0);  // where the caller left it
  FileStream stream(*file);
  ErrorRecord error;
  const auto word = stream.Read<uint16_t>(error);
  ASSERT_TRUE(word);
  EXPECT_EQ(*word, 0x0100);
  EXPECT_EQ(std::ftell(file), 1002);
  EXPECT_EQ(stream.Position(), 2U);

  ASSERT_TRUE(stream.Seek(300, error));
  const auto mapped = stream.Map(3, error);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(*mapped, (Bytes{50, 51, 52}));
  EXPECT_EQ(stream.Position(), 303U);
  EXPECT_EQ(std::ftell(file), 303);
  const auto longer = stream.Read<uint32_t>(error);
  ASSERT_TRUE(longer);
  EXPECT_EQ(*longer, 0x38373635U);
  EXPECT_FALSE(error.set);
}

TEST_F(FileStreamTest, TheEndOfTheDataIsNoFailure) {
  FileStream stream(*Open());
  ErrorRecord error;
  ASSERT_TRUE(stream.Seek(kFileSize - 3, error));
  const auto word = stream.Read<uint32_t>(error);
  EXPECT_FALSE(word || word.Failed());
  const auto bytes = stream.Map(4, error);
  EXPECT_FALSE(bytes || bytes.Failed());
  const auto beyond = stream.Map(SIZE_MAX / 2, error);
  EXPECT_FALSE(beyond || beyond.Failed());
  EXPECT_EQ(stream.Position(), kFileSize - 3);
  EXPECT_FALSE(error.set);
}

TEST_F(FileStreamTest, WritesAtItsPositionAndReadsItBack) {
  std::FILE* file = Open();
  FileStream stream(*file);
  ErrorRecord error;
  ASSERT_TRUE(stream.Seek(4998, error));
  ASSERT_TRUE(stream.Write(uint32_t{0x0A0B0C0D}, error));
  ASSERT_TRUE(stream.WriteBytes(Bytes{7, 8}, error));
  EXPECT_EQ(stream.Position(), 5004U);
  ASSERT_TRUE(stream.Seek(4997, error));
  const auto bytes = stream.Map(7, error);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (Bytes{247, 0x0D, 0x0C, 0x0B, 0x0A, 7, 8}));
  EXPECT_FALSE(error.set);
}

// A read that runs off the end of the file takes what bytes there are from it all the same. Unless they go
// back, the file stands past the stream's position, where a seek to that position leaves it: the next write
// would land at the end of the file.
TEST_F(FileStreamTest, AReadPastTheEndLeavesTheFileAtThePositionForTheNextWrite) {
  constexpr size_t kLongFile = 70000;  // more than one block of a copy
  const struct {
    size_t fileSize;
    size_t position;
    size_t count;  // 0: a 32-bit scalar
  } cases[] = {
      {kFileSize, 4998, 0},         // two bytes short
      {kFileSize, 4998, 3},         // one byte short
      {kLongFile, 100, kLongFile},  // the second block runs off the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    std::FILE* file = Open();
    ASSERT_EQ(std::fseek(file, 0, SEEK_END), 0);
    for (size_t i = kFileSize; i < c.fileSize; ++i) std::fputc(static_cast<int>(i % 250), file);
    FileStream stream(*file);
    ErrorRecord error;
    ASSERT_TRUE(stream.Seek(c.position, error));
    if (c.count == 0) {
      const auto word = stream.Read<uint32_t>(error);
      EXPECT_FALSE(word || word.Failed());
    } else {
      const auto bytes = stream.Map(c.count, error);
      EXPECT_FALSE(bytes || bytes.Failed());
    }
    EXPECT_EQ(stream.Position(), c.position);
    EXPECT_EQ(std::ftell(file), static_cast<long>(c.position));

    ASSERT_TRUE(stream.Seek(c.position, error));
    ASSERT_TRUE(stream.WriteBytes(Bytes{1, 2, 3, 4}, error));
    EXPECT_FALSE(error.set);
    ASSERT_EQ(std::fseek(file, 0, SEEK_END), 0);
    EXPECT_EQ(std::ftell(file), static_cast<long>(std::max(c.fileSize, c.position + 4)));
    Bytes written(5);
    ASSERT_EQ(std::fseek(file, static_cast<long>(c.position) - 1, SEEK_SET), 0);
    EXPECT_EQ(std::fread(written.data(), 1, written.size(), file), written.size());
    EXPECT_EQ(written, (Bytes{static_cast<uint8_t>((c.position - 1) % 250), 1, 2, 3, 4}));
    TearDown();
    SetUp();
  }
}

// The stream does not touch the file when it is asked to stay where it is, even where the caller has moved
// the file: a new stream stands at 0 wherever the file is, and a stream keeps its own position.
TEST_F(FileStreamTest, ASeekToWhereTheStreamStandsLeavesTheFileAlone) {
  std::FILE* file = Open();
  ASSERT_EQ(std::fseek(file, 1001, SEEK_SET), 0);
  FileStream stream(*file);
  ErrorRecord error;
  ASSERT_TRUE(stream.Seek(0, error));
  EXPECT_EQ(std::ftell(file), 1001);
  ASSERT_TRUE(stream.Seek(300, error));
  ASSERT_EQ(std::fseek(file, 777, SEEK_SET), 0);  // behind the stream's back
  ASSERT_TRUE(stream.Seek(300, error));
  EXPECT_EQ(stream.Position(), 300U);
  EXPECT_EQ(std::ftell(file), 777);
  const auto byte = stream.Read<uint8_t>(error);
  ASSERT_TRUE(byte);
  EXPECT_EQ(*byte, 777 % 250);
  EXPECT_EQ(stream.Position(), 301U);
  EXPECT_FALSE(error.set);
}

/// The bytes of `file` from `offset` on, up to its end.
Bytes FileBytes(std::FILE* file, long offset) {
  Bytes bytes;
  if (std::fseek(file, offset, SEEK_SET) != 0) return bytes;
  for (int byte = std::fgetc(file); byte != EOF; byte = std::fgetc(file))
    bytes.push_back(static_cast<uint8_t>(byte));
  return bytes;
}

// A C stream must be repositioned where it turns between writing and reading, and a seek to where the stream
// stands does nothing, so the stream itself makes that call.
TEST_F(FileStreamTest, TurnsBetweenWritingAndReadingWithoutASeek) {
  std::FILE* file = Open();
  FileStream stream(*file);
  ErrorRecord error;
  ASSERT_TRUE(stream.Seek(4990, error));
  ASSERT_TRUE(stream.WriteBytes(Bytes{1, 2}, error));
  const auto read = stream.Read<uint16_t>(error);  // the file's bytes 4992 and 4993
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, 0xF3F2);
  ASSERT_TRUE(stream.Write(uint8_t{3}, error));
  ASSERT_TRUE(stream.Seek(stream.Position(), error));  // does nothing
  const auto again = stream.Map(2, error);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, (Bytes{245, 246}));
  ASSERT_TRUE(stream.Write(uint8_t{4}, error));
  EXPECT_EQ(stream.Position(), 4998U);
  EXPECT_FALSE(error.set);
  EXPECT_EQ(FileBytes(file, 4989), (Bytes{239, 1, 2, 242, 243, 3, 245, 246, 4, 248, 249}));
}

// A failed call may leave the file anywhere, or where it was, and with its error indicator set. Whether the
// stream then seeks to its own position or reads at once, it puts the file back there first, and the end of
// the data that follows is no failure.
TEST_F(FileStreamTest, AfterAFailureTheFileGoesBackAndTheEndOfTheDataIsNoFailure) {
  for (const bool seekFirst : {true, false}) {
    for (const bool moved : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << (seekFirst ? "seek" : "read") << (moved ? ", moved" : ", not moved"));
      std::FILE* file = Open("rb");
      FileStream stream(*file);
      ErrorRecord error;
      ASSERT_TRUE(stream.Seek(kFileSize - 3, error));
      ASSERT_FALSE(stream.WriteBytes(Bytes(4), error));
      ASSERT_NE(std::ferror(file), 0);
      if (moved) {
        ASSERT_EQ(std::fseek(file, 10, SEEK_SET), 0);  // where a failure might have left it
      }
      ASSERT_EQ(std::ftell(file), moved ? 10 : static_cast<long>(kFileSize - 3));
      error = {};
      if (seekFirst) {
        ASSERT_TRUE(stream.Seek(kFileSize - 3, error));
        EXPECT_EQ(std::ftell(file), static_cast<long>(kFileSize - 3));
      }
      const auto word = stream.Read<uint32_t>(error);
      EXPECT_FALSE(word || word.Failed());
      EXPECT_FALSE(error.set);
      EXPECT_EQ(stream.Position(), kFileSize - 3);
      TearDown();
      SetUp();
    }
  }
}

// An error indicator that the caller had set is the caller's to clear. It makes the end of the data a
// failure, and neither that failure nor another, nor the seek that puts the file back after it, may clear it.
TEST_F(FileStreamTest, LeavesTheCallersErrorIndicatorSet) {
  for (const bool writes : {false, true}) {
    SCOPED_TRACE(writes ? "a failed write" : "a read past the end");
    std::FILE* file = Open("rb");
    ASSERT_EQ(std::fputc(1, file), EOF);  // the caller's own failure
    ASSERT_NE(std::ferror(file), 0);
    FileStream stream(*file);
    ErrorRecord error;
    ASSERT_TRUE(stream.Seek(kFileSize - 3, error));
    if (writes) {
      EXPECT_FALSE(stream.WriteBytes(Bytes(4), error));
    } else {
      EXPECT_TRUE(stream.Read<uint32_t>(error).Failed());
    }
    EXPECT_EQ(error.code, writes ? ErrorCode::kInvalidArgument : ErrorCode::kStepFailed);
    error = {};
    ASSERT_TRUE(stream.Seek(kFileSize - 3, error));
    EXPECT_EQ(std::ftell(file), static_cast<long>(kFileSize - 3));
    const auto byte = stream.Read<uint8_t>(error);
    ASSERT_TRUE(byte);
    EXPECT_EQ(*byte, (kFileSize - 3) % 250);
    EXPECT_NE(std::ferror(file), 0);
    TearDown();
    SetUp();
  }
}

#ifndef _WIN32
/// Lets the process's files grow to `size` bytes only, a write past that failing without a signal, and gives
/// the limit that held before. For a child process: it ends the process with code 2 where it cannot.
rlimit LimitFileSize(rlim_t size) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
  const rlimit old = limit;
  limit.rlim_cur = size;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
  return old;
}

void RestoreFileSize(const rlimit& old) {
  if (setrlimit(RLIMIT_FSIZE, &old) != 0) std::_Exit(2);
}

// A write that the file takes only in part leaves the file past the stream's position. The next seek to that
// position moves the file back there, and so does the next write without one, so that a second attempt
// writes where the first should have.
TEST_F(FileStreamTest, AFailedWriteLeavesTheNextSeekToMoveTheFile) {
  std::FILE* file = Open();
  const auto attempt = [file](bool seekFirst) {
    // The file may grow to 4998 bytes only; unbuffered, the first write takes 4 of its 8 bytes at once.
    std::setvbuf(file, nullptr, _IONBF, 0);
    const rlimit old = LimitFileSize(4998);
    FileStream stream(*file);
    ErrorRecord error;
    if (!stream.Seek(4994, error)) std::_Exit(3);
    if (stream.WriteBytes(Bytes(8, 9), error) || error.code != ErrorCode::kInvalidArgument) std::_Exit(4);
    if (std::ftell(file) != 4998) std::_Exit(5);  // the file took a part
    RestoreFileSize(old);
    std::clearerr(file);
    error = {};
    if ((seekFirst && !stream.Seek(4994, error)) || !stream.WriteBytes(Bytes{1, 2, 3, 4}, error))
      std::_Exit(6);
    if (stream.Position() != 4998) std::_Exit(8);
    std::_Exit(FileBytes(file, 4993) == Bytes{243, 1, 2, 3, 4, 248, 249} ? 0 : 7);
  };
  // The limit holds for the whole process, so the attempt runs in a child of its own.
  EXPECT_EXIT(attempt(true), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(attempt(false), testing::ExitedWithCode(0), "");
}

// A seek must first hand the file the writes that wait in its buffer. Where the file takes only a part of
// them the seek fails, and the file stands past that part only, short of the stream's position: the next
// write still lands at that position.
TEST_F(FileStreamTest, AFailedSeekLeavesTheNextWriteToMoveTheFile) {
  std::FILE* file = Open();
  const auto attempt = [file] {
    // Buffered, the write of 8 bytes waits for the seek; then the file may grow to 4998 bytes only.
    std::setvbuf(file, nullptr, _IOFBF, 64);
    const rlimit old = LimitFileSize(4998);
    FileStream stream(*file);
    ErrorRecord error;
    if (!stream.Seek(4994, error) || !stream.WriteBytes(Bytes(8, 9), error)) std::_Exit(3);
    if (stream.Seek(100, error) || std::ftell(file) != 4998) std::_Exit(4);  // the file took a part
    RestoreFileSize(old);
    std::clearerr(file);
    error = {};
    if (stream.Position() != 5002 || !stream.WriteBytes(Bytes{1, 2, 3, 4}, error)) std::_Exit(5);
    if (stream.Position() != 5006) std::_Exit(6);
    std::_Exit(FileBytes(file, 5002) == Bytes{1, 2, 3, 4} ? 0 : 7);
  };
  EXPECT_EXIT(attempt(), testing::ExitedWithCode(0), "");
}

// A seek beyond the end of a memory file fails without setting the error indicator, which leaves the stream
// nothing to clear: an indicator that the caller sets before the stream is back in place stays set.
TEST(FileStream, LeavesAnIndicatorThatTheCallerSetAfterAFailureThatSetNone) {
  std::array<char, 16> bytes{};
  std::FILE* file = fmemopen(bytes.data(), bytes.size(), "r");
  ASSERT_NE(file, nullptr);
  if (std::fseek(file, 40, SEEK_SET) == 0) {
    std::fclose(file);
    GTEST_SKIP() << "this C library seeks beyond the end of a memory file";
  }
  std::rewind(file);
  FileStream stream(*file);
  ErrorRecord error;
  EXPECT_FALSE(stream.Seek(40, error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
  ASSERT_EQ(std::ferror(file), 0);
  ASSERT_EQ(std::fputc(1, file), EOF);  // the caller's own failure
  ASSERT_NE(std::ferror(file), 0);
  error = {};
  ASSERT_TRUE(stream.Seek(2, error));
  EXPECT_EQ(std::ftell(file), 2);
  EXPECT_NE(std::ferror(file), 0);
  std::fclose(file);
}
#endif

/// The reading end of a pipe that holds `bytes` and then ends; null where no pipe can be made.
std::FILE* PipeOf(const Bytes& bytes) {
  std::array<int, 2> ends{};
#ifdef _WIN32
  if (_pipe(ends.data(), 4096, _O_BINARY) != 0) return nullptr;
  std::FILE* writer = _fdopen(ends[1], "wb");
  std::FILE* reader = _fdopen(ends[0], "rb");
#else
  if (pipe(ends.data()) != 0) return nullptr;
  std::FILE* writer = fdopen(ends[1], "wb");
  std::FILE* reader = fdopen(ends[0], "rb");
#endif
  if (writer == nullptr || reader == nullptr) return nullptr;
  std::fwrite(bytes.data(), 1, bytes.size(), writer);
  std::fclose(writer);
  return reader;
}

// A pipe cannot give back what a read past its end took: the stream could no longer tell where it stands.
TEST(FileStream, AReadPastTheEndOfAPipeFailsWhereTheBytesCannotGoBack) {
  // Five bytes: the second read takes one of two. Four: it takes none, and that is the end of the data.
  for (const size_t held : {5, 4}) {
    std::FILE* reader = PipeOf(Bytes(held, 7));
    ASSERT_NE(reader, nullptr);
    if (std::fseek(reader, 0, SEEK_CUR) == 0) {
      std::fclose(reader);
      GTEST_SKIP() << "this C library seeks in pipes";
    }
    FileStream stream(*reader);
    ErrorRecord error;
    EXPECT_TRUE(stream.Read<uint32_t>(error));
    const auto bytes = stream.Map(2, error);
    EXPECT_FALSE(bytes);
    EXPECT_EQ(bytes.Failed(), held == 5) << held;
    EXPECT_EQ(error.code, held == 5 ? ErrorCode::kStepFailed : ErrorCode::kNone) << held;
    EXPECT_EQ(stream.Position(), 4U);
    // Nor can it seek back to where it stands: every later read fails, not only the next.
    for (int attempt = 0; held == 5 && attempt < 2; ++attempt) {
      error = {};
      EXPECT_TRUE(stream.Read<uint8_t>(error).Failed()) << attempt;
      EXPECT_EQ(error.code, ErrorCode::kStepFailed) << attempt;
    }
    std::fclose(reader);
  }
}

/// Whether this C library flags reading a file opened only for writing as an error.
bool ReadingAWriteOnlyFileFails() {
  const std::string path = testing::TempDir() + "file_stream_probe.bin";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool fails = std::fgetc(file) == EOF && std::ferror(file) != 0;
  std::fclose(file);
  std::remove(path.c_str());
  return fails;
}

TEST_F(FileStreamTest, FailuresOfTheFileAreRecorded) {
  const struct {
    const char* mode;
    bool writes;
    ErrorCode code;
  } cases[] = {{"wb", false, ErrorCode::kStepFailed}, {"rb", true, ErrorCode::kInvalidArgument}};
  for (const auto& c : cases) {
    // Some C libraries report the end of a write-only file instead of an error; there the read case shows
    // nothing.
    if (!c.writes && !ReadingAWriteOnlyFileFails()) continue;
    FileStream stream(*Open(c.mode));
    ErrorRecord error;
    if (c.writes) {
      EXPECT_FALSE(stream.WriteBytes(Bytes(100), error));
    } else {
      EXPECT_TRUE(stream.Read<uint8_t>(error).Failed());
    }
    EXPECT_EQ(error.code, c.code) << c.mode;
    EXPECT_EQ(stream.Position(), 0U);
    TearDown();
    SetUp();
  }
  ErrorRecord error;
  FileStream stream(*Open());
  EXPECT_FALSE(stream.Seek(SIZE_MAX, error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

}  // namespace
}  // namespace kel
