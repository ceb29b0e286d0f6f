#include "base/byte_stream.h"

#include <gtest/gtest.h>

#include <cstdint>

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

TEST(FileStream, CarriesBytesThroughAFile) {
  Bytes bytes(5000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 251);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ErrorRecord error;
  EXPECT_TRUE(WriteFileStream(*file, bytes, error));
  std::rewind(file);
  EXPECT_EQ(ReadFileStream(*file, error), bytes);
  std::fclose(file);
}

}  // namespace
}  // namespace kel
