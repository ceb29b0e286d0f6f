// Images for people to look at.
#include <algorithm>
#include <span>

#include "zel_companion.h"

namespace {

constexpr uint32_t kLargestSide = 16384;
constexpr uint32_t kGreyLevels = 256;
constexpr uint32_t kBitsPerPixel = 8;
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize + kGreyLevels * 4;

bool IsValidSize(uint32_t width, uint32_t height) {
  return width >= 1 && width <= kLargestSide && height >= 1 && height <= kLargestSide;
}

// The rows of a bitmap are padded to multiples of four bytes.
uint32_t RowSize(uint32_t width) { return (width + 3) / 4 * 4; }

template <typename T>
void PutLittleEndian(uint8_t*& out, uint32_t value) {
  for (size_t i = 0; i < sizeof(T); ++i) *out++ = static_cast<uint8_t>(value >> (8 * i));
}

void PutHeaders(uint8_t*& out, uint32_t width, uint32_t height) {
  *out++ = 'B';
  *out++ = 'M';
  PutLittleEndian<uint32_t>(out, LLCGetBmpSize(width, height));
  PutLittleEndian<uint32_t>(out, 0);  // reserved
  PutLittleEndian<uint32_t>(out, kPixelOffset);

  PutLittleEndian<uint32_t>(out, kInfoHeaderSize);
  PutLittleEndian<uint32_t>(out, width);
  PutLittleEndian<uint32_t>(out, height);
  PutLittleEndian<uint16_t>(out, 1);  // colour planes
  PutLittleEndian<uint16_t>(out, kBitsPerPixel);
  PutLittleEndian<uint32_t>(out, 0);  // no compression
  PutLittleEndian<uint32_t>(out, RowSize(width) * height);
  PutLittleEndian<uint32_t>(out, 0);  // horizontal resolution unknown
  PutLittleEndian<uint32_t>(out, 0);  // vertical resolution unknown
  PutLittleEndian<uint32_t>(out, kGreyLevels);
  PutLittleEndian<uint32_t>(out, 0);  // all colours matter
}

}  // namespace

// Stretches the grey levels in use over the whole range. A uniform image is copied.
int32_t LLCCompensation2(uint8_t* output, const uint8_t* pixels, uint32_t width, uint32_t height) {
  if (output == nullptr || pixels == nullptr || !IsValidSize(width, height)) return 0;
  const std::span image(pixels, size_t{width} * height);
  const auto extremes = std::ranges::minmax(image);
  const int range = extremes.max - extremes.min;
  std::ranges::transform(image, output, [&](uint8_t grey) {
    return range == 0 ? grey : static_cast<uint8_t>(((grey - extremes.min) * UINT8_MAX + range / 2) / range);
  });
  return 1;
}

uint32_t LLCGetBmpSize(uint32_t width, uint32_t height) {
  return IsValidSize(width, height) ? kPixelOffset + RowSize(width) * height : 0;
}

int32_t LLCMakeBmp(uint8_t* bitmap, uint32_t capacity, const uint8_t* pixels, uint32_t width, uint32_t height,
                   uint32_t bitsPerPixel) {
  if (bitmap == nullptr || pixels == nullptr || bitsPerPixel != kBitsPerPixel) return 0;
  if (!IsValidSize(width, height) || capacity < LLCGetBmpSize(width, height)) return 0;
  uint8_t* out = bitmap;
  PutHeaders(out, width, height);
  for (uint32_t grey = 0; grey < kGreyLevels; ++grey) PutLittleEndian<uint32_t>(out, grey * 0x010101);
  for (uint32_t row = height; row-- > 0;) {
    out = std::copy_n(pixels + size_t{row} * width, width, out);
    out = std::fill_n(out, RowSize(width) - width, 0);
  }
  return 1;
}
