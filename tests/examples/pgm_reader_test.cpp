/*
 * Feeds ReadPgmFrame whole files held in strings, and checks the pixels that come back or the text
 * of the std::runtime_error.
 */
#include "demo/pgm_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace demo {
namespace {

constexpr size_t kPixels = size_t{640} * 480;

palm::Image Read(const std::string& file) {
  std::istringstream in(file);
  return ReadPgmFrame(in);
}

TEST(PgmReader, SkipsCommentsButNoPixelThatLooksLikeOne) {
  std::string pixels(kPixels, '\xC8');
  // The pixels open with a line break, a '#' and a blank, so a reader that skips more than the one
  // separator after the grey value loses them.
  pixels.replace(0, 3, "\n# ");
  // Index 641 is 1 * 640 + 1, which is row 1, column 1.
  pixels[641] = 1;
  for (const char* header : {"P5\n640 480\n255\n", "P5 # a camera\r\n640\t480# 1 2\n# more\n 255 "}) {
    const palm::Image image = Read(header + pixels);
    EXPECT_EQ(std::string(image.pixels.begin(), image.pixels.end()), pixels) << header;
    EXPECT_EQ(image.At(1, 1), 1);
  }
}

TEST(PgmReader, StretchesAShortGreyScale) {
  // 5 of 15 becomes 5 * 255 / 15 = 85 and 15 becomes 255; 0x40 is 64, above the file's own
  // maximum, and is held at 255.
  const palm::Image image = Read("P5 640 480 15\n\x05\x0F\x40" + std::string(kPixels - 3, '\0'));
  EXPECT_EQ((std::vector<int>(image.pixels.begin(), image.pixels.begin() + 4)),
            (std::vector{85, 255, 255, 0}));
}

TEST(PgmReader, SaysWhatIsWrong) {
  const std::string pixels(kPixels, 'x');
  // 4294967936 is 2^32 + 640, which would pass for 640 if it wrapped to 32 bits.
  const std::pair<std::string, std::string> cases[] = {
      {"", "not a binary PGM"},
      {"P2\n640 480\n255\n" + pixels, "not a binary PGM"},
      {"P5\n480 640\n255\n" + pixels, "480 x 640"},
      {"P5\n640 480\n65535\n" + pixels + pixels, "65535"},
      {"P5\n640 480\n0\n" + pixels, "grey value is 0"},
      {"P5\n4294967936 480\n255\n" + pixels, "damaged"},
      {"P5\n-640 480\n255\n" + pixels, "damaged"},
      {"P5\n640 480\n# no end", "damaged"},
      {"P5\n640 480\n255\n" + pixels.substr(1), "ends before"},
  };
  for (const auto& [file, complaint] : cases) {
    try {
      Read(file);
      ADD_FAILURE() << "no complaint: " << complaint;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(complaint), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace demo
