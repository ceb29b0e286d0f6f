/*
 * Runs three-pixel rows through the in-place normalisation, alone and with an ambient image.
 */
#include "capture/illumination/normalisation.h"

#include <gtest/gtest.h>

#include <array>

namespace kel {
namespace {

using Pixels = std::array<uint8_t, 3>;

MutableImageView AsRow(Pixels& pixels) { return {pixels.data(), {3, 1}}; }

TEST(Normalisation, BrightensOnlyDimImagesAndAtMostSixteenTimes) {
  // A maximum of 100 is scaled to 128, so 33 becomes 42. A maximum of 4 would need 32 times and
  // stops at 64.
  for (auto [pixels, expected] : {std::pair{Pixels{0, 33, 200}, Pixels{0, 33, 200}},
                                  {Pixels{0, 33, 100}, Pixels{0, 42, 128}},
                                  {Pixels{0, 1, 4}, Pixels{0, 16, 64}}}) {
    NormaliseImage(AsRow(pixels));
    EXPECT_EQ(pixels, expected);
  }
}

TEST(Normalisation, RemovesAmbientLightFirst) {
  // The differences 0, 32 and 64 are doubled; 10 − 30 is held at 0.
  Pixels lit{10, 52, 84};
  Pixels ambient{30, 20, 20};
  NormaliseImagePair(AsRow(lit), AsRow(ambient));
  EXPECT_EQ(lit, (Pixels{0, 64, 128}));
  EXPECT_EQ(ambient, Pixels{});
}

}  // namespace
}  // namespace kel
