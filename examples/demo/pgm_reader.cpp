#include "demo/pgm_reader.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

namespace demo {
namespace {

constexpr int kWhite = 255;

// A character of the header, in which a comment reads as the line end that closes it.
int ReadCharacter(std::istream& in) {
  int character = in.get();
  if (character != '#') return character;
  while (in && character != '\n' && character != '\r') character = in.get();
  return character;
}

// Also consumes the one space that ends the number, since the pixels follow the last one directly.
int ReadNumber(std::istream& in) {
  constexpr int kTooLarge = 100'000'000;
  int character = ReadCharacter(in);
  while (std::isspace(character)) character = ReadCharacter(in);

  int number = 0;
  for (; std::isdigit(character) && number < kTooLarge; character = ReadCharacter(in)) {
    number = 10 * number + (character - '0');
  }
  if (!std::isspace(character)) throw std::runtime_error("its PGM header is damaged");
  return number;
}

}  // namespace

palm::Image ReadPgmFrame(std::istream& in) {
  if (in.get() != 'P' || in.get() != '5') throw std::runtime_error("it is not a binary PGM file (P5)");
  const int width = ReadNumber(in);
  const int height = ReadNumber(in);
  const int white = ReadNumber(in);
  if (width != kFrameWidth || height != kFrameHeight) {
    throw std::runtime_error("it is " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels, not 640 x 480");
  }
  if (white < 1 || white > kWhite) {
    throw std::runtime_error("its largest grey value is " + std::to_string(white) + ", not 1 to 255");
  }

  palm::Image image(width, height);
  if (!in.read(reinterpret_cast<char*>(image.pixels.data()), std::ssize(image.pixels))) {
    throw std::runtime_error("it ends before its last pixel");
  }
  for (uint8_t& grey : image.pixels) {
    grey = static_cast<uint8_t>(std::min((grey * kWhite + white / 2) / white, kWhite));
  }
  return image;
}

}  // namespace demo
