#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "palm_renderer/vectors.h"

namespace palm {

/// An 8-bit grey image, row after row without padding.
struct Image {
  Image() = default;
  Image(int imageWidth, int imageHeight, uint8_t grey = 0)
      : width(imageWidth), height(imageHeight), pixels(static_cast<size_t>(imageWidth) * imageHeight, grey) {}

  uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  [[nodiscard]] uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

  bool operator==(const Image&) const = default;

  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

/// The image turned by `degrees` about `centre`, as a camera turned the other way about that point would see
/// it; positive turns it clockwise. Each pixel is interpolated bilinearly from the four around its source,
/// those outside the image counting as `fill`.
Image Turned(const Image& image, Point centre, double degrees, uint8_t fill);

/// Saves the image as a binary PGM file; false when it could not be written.
bool WritePgm(const Image& image, const std::string& path);

}  // namespace palm
