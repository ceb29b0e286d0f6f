/*
 * Checks image output byte by byte: contrast stretching, and an 8-bit bitmap file built in a
 * caller's buffer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zel_companion.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(CompanionRendering, CompensationStretchesAllButAUniformImage) {
  Bytes output(3);
  ASSERT_TRUE(LLCCompensation2(output.data(), Bytes{100, 110, 150}.data(), 3, 1));
  // The range 100 to 150 is spread over 0 to 255, so 110 becomes 10 * 255 / 50 = 51.
  EXPECT_EQ(output, (Bytes{0, 51, 255}));
  // Here the range is 0 and there is nothing to divide by, so the image passes unchanged.
  ASSERT_TRUE(LLCCompensation2(output.data(), Bytes{7, 7, 7}.data(), 3, 1));
  EXPECT_EQ(output, (Bytes{7, 7, 7}));
}

TEST(CompanionRendering, ABitmapHasAGreyPaletteAndPaddedRowsFromTheBottom) {
  const Bytes image{1, 2, 3, 4, 5, 6};
  // File header, info header, 256 palette entries of 4 bytes, and two rows of 3 padded to 4: 1086
  // bytes. The 0xEE filling exposes padding that is not written.
  Bytes bitmap(14 + 40 + 1024 + 8, 0xEE);
  ASSERT_EQ(LLCGetBmpSize(3, 2), bitmap.size());
  EXPECT_FALSE(LLCMakeBmp(bitmap.data(), 1085, image.data(), 3, 2, 8));
  ASSERT_TRUE(LLCMakeBmp(bitmap.data(), 1086, image.data(), 3, 2, 8));

  const auto slice = [&](int from, int to) { return Bytes(bitmap.begin() + from, bitmap.begin() + to); };
  // Little-endian: 0x043E is the file size, 1086, and 0x0436 is where the pixels start, 1078.
  EXPECT_EQ(slice(0, 14), (Bytes{'B', 'M', 0x3E, 4, 0, 0, 0, 0, 0, 0, 0x36, 4, 0, 0}));
  EXPECT_EQ(slice(14, 30), (Bytes{40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0}));
  EXPECT_EQ(slice(1074, 1086), (Bytes{255, 255, 255, 0, 4, 5, 6, 0, 1, 2, 3, 0}));
}

}  // namespace
