#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

/// Saves the image as a binary PGM file; false when it could not be written.
bool WritePgm(const Image& image, const std::string& path);

}  // namespace palm
