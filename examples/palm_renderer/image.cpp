#include "palm_renderer/image.h"

#include <fstream>

namespace palm {

bool WritePgm(const Image& image, const std::string& path) {
  std::ofstream file(path, std::ios::binary);
  file << "P5\n" << image.width << ' ' << image.height << "\n255\n";
  file.write(reinterpret_cast<const char*>(image.pixels.data()),
             static_cast<std::streamsize>(image.pixels.size()));
  file.close();
  return !file.fail();
}

}  // namespace palm
