/*
 * Compares the fast transforms with a direct sum over all pixels, which is slow but plain enough
 * to serve as the reference. That comparison allows for rounding. Where the column pass and the
 * row pass are run one after the other, or a pair of columns is transformed alone, the bits
 * themselves must agree.
 */
#include "base/fft.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "base/numeric.h"
#include "support/memory_watch.h"
#include "support/random.h"

namespace kel {
namespace {

// The forward sum is unscaled; the inverse is divided by the number of pixels. Frequencies may be
// negative, since the sum repeats with the sides of the image: for a width of 16, u = -1 gives the
// value of u = 15.
Complex DirectDft(const Plane<double>& input, int u, int v, FftDirection direction) {
  const bool forward = direction == FftDirection::kForward;
  Complex sum;
  for (int y = 0; y < input.Height(); ++y) {
    for (int x = 0; x < input.Width(); ++x) {
      // The leading 1.0 keeps the division out of integers, where 3 * 5 / 16 would be 0.
      const double turns = 1.0 * u * x / input.Width() + 1.0 * v * y / input.Height();
      sum += input(x, y) * std::polar(1.0, (forward ? -2 : 2) * kPi * turns);
    }
  }
  return forward ? sum : sum / static_cast<double>(input.GetSize().Area());
}

TEST(Fft, EqualsTheDirectTransform) {
  test::Random random(1);
  for (const Size size : {Size{2, 2}, Size{16, 4}, Size{8, 32}, Size{256, 2}}) {
    Plane<double> input(size);
    for (double& value : input.Pixels()) value = random.Real(-100, 100);
    for (const FftDirection direction : {FftDirection::kForward, FftDirection::kInverse}) {
      const auto spectrum = Fft2D(input, direction);
      ASSERT_TRUE(spectrum);
      for (int v = 0; v < size.height; ++v) {
        for (int u = 0; u < size.width; ++u) {
          ASSERT_LT(std::abs((*spectrum)(u, v) - DirectDft(input, u, v, direction)), 1e-8) << u << ", " << v;
        }
      }
    }
    EXPECT_NEAR(PowerAt(*Fft2D(input), -1, 1), std::norm(DirectDft(input, -1, 1, FftDirection::kForward)),
                1e-4);
  }
}

// Blank pairs of columns, before, between and after the others, share one transform.
TEST(Fft, TransformsBlankColumnsLikeAllOthers) {
  test::Random random(2);
  Plane<double> input(Size{32, 8});
  for (int y = 0; y < input.Height(); ++y) {
    // Pairs begin at even columns, so 5 and 27 each share a pair with a blank column, while 0 to
    // 3, 8 to 11, 14 to 25 and 28 to 31 are wholly blank pairs.
    for (const int x : {5, 6, 7, 12, 13, 27}) input(x, y) = random.Real(-100, 100);
  }
  const auto spectrum = Fft2D(input);
  ASSERT_TRUE(spectrum);
  for (int v = 0; v < input.Height(); ++v) {
    for (int u = 0; u < input.Width(); ++u) {
      ASSERT_LT(std::abs((*spectrum)(u, v) - DirectDft(input, u, v, FftDirection::kForward)), 1e-8)
          << u << ", " << v;
    }
  }
  // The rows of the column pass, each transformed alone, give the very same bits.
  auto columns = FftColumns(input);
  ASSERT_TRUE(columns);
  const Fft1D transformRow(input.Width(), FftDirection::kForward);
  for (int v = 0; v < input.Height(); ++v) {
    transformRow(columns->Row(v));
    EXPECT_EQ(std::memcmp(columns->Row(v).data(), spectrum->Row(v).data(), columns->Row(v).size_bytes()), 0)
        << v;
  }
}

// After a blank pair, a pair of negative zeros, a pair that holds a NaN and another blank pair each come out
// with the bits of a transform of that pair alone.
TEST(Fft, ReusesOnlyTheTransformOfPositiveZeros) {
  constexpr int kHeight = 8;
  Plane<double> input(Size{8, kHeight});
  for (int y = 0; y < kHeight; ++y) input(2, y) = input(3, y) = -0.0;
  input(5, 3) = std::numeric_limits<double>::quiet_NaN();
  const auto columns = FftColumns(input);
  ASSERT_TRUE(columns);
  for (const int x : {2, 4, 6}) {
    Plane<double> pair(Size{2, kHeight});
    for (int y = 0; y < kHeight; ++y) pair(0, y) = input(x, y), pair(1, y) = input(x + 1, y);
    const auto alone = FftColumns(pair);
    ASSERT_TRUE(alone);
    for (int k = 0; k < kHeight; ++k) {
      for (const int side : {0, 1}) {
        const Complex got = (*columns)(x + side, k);
        const Complex expected = (*alone)(side, k);
        // Bytes are compared because == takes -0.0 and 0.0 for equal and a NaN for unequal to
        // itself.
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof(Complex)), 0) << x + side << ", " << k;
      }
    }
  }
}

TEST(Fft, RefusesSidesThatAreNoPowerOfTwo) {
  const test::MemoryWatch memory;
  EXPECT_FALSE(Fft2D(Plane<double>(Size{256, 100})));
  // A side of 1 is refused too, although it is 2 to the power 0.
  EXPECT_FALSE(Fft2D(Plane<double>(Size{1, 4})));
  EXPECT_FALSE(FftColumns(Plane<double>(Size{4, 12})));
  EXPECT_TRUE(Fft2D<ModuleMemory>(Plane<double>(Size{4, 4})));
  // The results above are temporaries that end with their statements, so the balance can be taken
  // here.
  EXPECT_TRUE(memory.Balanced());
}

}  // namespace
}  // namespace kel
