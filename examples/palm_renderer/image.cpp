/*
 * Turns grey images about a point and saves them as PGM files. Turned works backwards: for each
 * output pixel it finds the place in the input that lands there, so no output pixel is left unset.
 */
#include "palm_renderer/image.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace palm {

Image Turned(const Image& image, Point centre, double degrees, uint8_t fill) {
  const double cosine = std::cos(Radians(degrees));
  const double sine = std::sin(Radians(degrees));
  const auto grey = [&](int x, int y) -> double {
    return x >= 0 && x < image.width && y >= 0 && y < image.height ? image.At(x, y) : fill;
  };
  Image turned(image.width, image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // The source is the pixel turned back: with y downwards, clockwise is (x, y) → (x cos − y sin, x sin +
      // y cos).
      const Point offset = Point{1.0 * x, 1.0 * y} - centre;
      const Point source =
          centre + Point{cosine * offset.x + sine * offset.y, cosine * offset.y - sine * offset.x};
      const double left = std::floor(source.x);
      const double top = std::floor(source.y);
      const double right = source.x - left;
      const double down = source.y - top;
      // Tested before the casts below, since a double that an int cannot hold must not be cast,
      // and written as a negation so that NaN gets the fill as well. At left = −1 the right-hand
      // neighbour is column 0, so such pixels still blend into the fill.
      if (!(left > -2 && left < image.width && top > -2 && top < image.height)) {
        turned.At(x, y) = fill;
        continue;
      }
      const int column = static_cast<int>(left);
      const int row = static_cast<int>(top);
      const double upper = (1 - right) * grey(column, row) + right * grey(column + 1, row);
      const double lower = (1 - right) * grey(column, row + 1) + right * grey(column + 1, row + 1);
      const double value = (1 - down) * upper + down * lower;
      turned.At(x, y) = static_cast<uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
    }
  }
  return turned;
}

bool WritePgm(const Image& image, const std::string& path) {
  std::ofstream file(path, std::ios::binary);
  file << "P5\n" << image.width << ' ' << image.height << "\n255\n";
  file.write(reinterpret_cast<const char*>(image.pixels.data()),
             static_cast<std::streamsize>(image.pixels.size()));
  // Closing writes out what is still buffered, so a failure there shows in the result.
  file.close();
  return !file.fail();
}

}  // namespace palm
