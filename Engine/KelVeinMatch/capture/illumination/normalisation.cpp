/*
 * Stretches a dim image in place through a lookup table, after the ambient light has been taken
 * off where a pair was captured.
 */
#include "capture/illumination/normalisation.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kel {
namespace {

constexpr int kTargetPeak = 128;
constexpr int kLowestPeak = 8;

}  // namespace

void NormaliseImage(MutableImageView image) {
  uint8_t brightest = 0;
  for (const uint8_t pixel : image.Pixels()) brightest = std::max(brightest, pixel);
  if (brightest >= kTargetPeak) return;

  // The floor caps the gain and avoids dividing by zero on a black image: a brightest grey of 40
  // maps 20 to 64, while 4 only reaches 64.
  const int peak = std::max<int>(brightest, kLowestPeak);
  std::array<uint8_t, kTargetPeak> scaled{};
  for (int grey = 0; grey <= brightest; ++grey) {
    scaled[grey] = static_cast<uint8_t>(grey * kTargetPeak / peak);
  }
  for (uint8_t& pixel : image.Pixels()) pixel = scaled[pixel];
}

void NormaliseImagePair(MutableImageView lit, MutableImageView ambient) {
  std::ranges::transform(
      lit.Pixels(), ambient.Pixels(), lit.Pixels().begin(),
      [](uint8_t all, uint8_t stray) { return static_cast<uint8_t>(all - std::min(all, stray)); });
  std::ranges::fill(ambient.Pixels(), 0);
  NormaliseImage(lit);
}

}  // namespace kel
