#include "base/fft.h"

#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <utility>

#include "base/numeric.h"

namespace kel {
namespace {

/// Works on the parts: a copy of a whole `Complex` goes through the stack, and stalls the processor. The
/// product w·odd is (a·odd.re − b·odd.im, b·odd.re + a·odd.im) for w = a + ib, formed here as
/// odd.re·a + odd.im·(−b) and odd.im·a + odd.re·b, which are the very same numbers, signed zeros and
/// infinities too: they pair up as one product of (odd.re, odd.im) with (a, a) and one of (odd.im, odd.re)
/// with (−b, b). Only a NaN may come out with another sign or payload, and pixel values never make one.
template <typename Twiddle>
void Butterfly(Complex& even, Complex& odd, const Twiddle& twiddle) {
  const double real = even.real();
  const double imag = even.imag();
  const double turnedReal = odd.real() * twiddle.real[0] + odd.imag() * twiddle.imag[0];
  const double turnedImag = odd.imag() * twiddle.real[1] + odd.real() * twiddle.imag[1];
  even = {real + turnedReal, imag + turnedImag};
  odd = {real - turnedReal, imag - turnedImag};
}

/// The pairs of positions whose values trade places when the bits of every position are reversed, each pair
/// once.
template <typename Memory>
Vector<std::array<uint32_t, 2>, Memory> FindReversedPairs(size_t length) {
  Vector<std::array<uint32_t, 2>, Memory> pairs;
  pairs.reserve(length / 2);
  size_t reversed = 0;
  for (size_t i = 1; i < length; ++i) {
    size_t bit = length / 2;
    for (; (reversed & bit) != 0; bit /= 2) reversed ^= bit;
    reversed |= bit;
    if (i < reversed) pairs.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(reversed)});
  }
  return pairs;
}

/// Whether a column holds nothing but positive zeros. All such columns transform alike, so their pairs need
/// only one transform.
bool IsZeroColumn(PlaneView<const double> input, int x) {
  for (int y = 0; y < input.Height(); ++y) {
    if (std::bit_cast<uint64_t>(input(x, y)) != 0) return false;
  }
  return true;
}

/// Two real columns a and b travel as one complex sequence z = a + ib. The transform of a real sequence is
/// conjugate-symmetric, so A(k) = (Z(k) + conj Z(n - k)) / 2 and B(k) = (Z(k) - conj Z(n - k)) / 2i.
template <typename Memory>
void TransformRealColumns(PlaneView<const double> input, FftDirection direction, PlaneView<Complex> output) {
  const int height = input.Height();
  const Fft1D<Memory> transform(height, direction);
  Vector<Complex, Memory> packed(height);
  std::optional<int> zeroPair;
  for (int x = 0; x < input.Width(); x += 2) {
    const bool zero = IsZeroColumn(input, x) && IsZeroColumn(input, x + 1);
    if (zero && zeroPair) {
      for (int k = 0; k < height; ++k) {
        output(x, k) = output(*zeroPair, k);
        output(x + 1, k) = output(*zeroPair + 1, k);
      }
      continue;
    }
    if (zero) zeroPair = x;
    for (int y = 0; y < height; ++y) packed[y] = {input(x, y), input(x + 1, y)};
    transform(packed);
    for (int k = 0; k < height; ++k) {
      const Complex mirrored = std::conj(packed[k == 0 ? 0 : height - k]);
      const Complex difference = packed[k] - mirrored;
      output(x, k) = (packed[k] + mirrored) / 2.0;
      output(x + 1, k) = Complex(difference.imag(), -difference.real()) / 2.0;
    }
  }
}

}  // namespace

template <typename Memory>
Fft1D<Memory>::Fft1D(int length, FftDirection direction)
    : twiddles_(length / 2), reversedPairs_(FindReversedPairs<Memory>(length)), direction_(direction) {
  assert(IsFftLength(length));
  for (int k = 0; k < length / 2; ++k) {
    const double angle = 2 * kPi * k / length;
    const double cosine = std::cos(angle);
    const double sine = direction == FftDirection::kForward ? -std::sin(angle) : std::sin(angle);
    twiddles_[k] = {.real = {cosine, cosine}, .imag = {-sine, sine}};
  }
}

template <typename Memory>
void Fft1D<Memory>::operator()(std::span<Complex> values) const {
  assert(values.size() == 2 * twiddles_.size());
  for (const auto [first, second] : reversedPairs_) std::swap(values[first], values[second]);
  // The first pass has a single butterfly per group, which its own loop spares the bookkeeping of the others.
  for (size_t start = 0; start < values.size(); start += 2) {
    Butterfly(values[start], values[start + 1], twiddles_[0]);
  }
  for (size_t half = 2; half < values.size(); half *= 2) {
    const size_t stride = twiddles_.size() / half;
    for (size_t start = 0; start < values.size(); start += 2 * half) {
      for (size_t k = 0; k < half; ++k) {
        Butterfly(values[start + k], values[start + half + k], twiddles_[k * stride]);
      }
    }
  }
  if (direction_ == FftDirection::kInverse) {
    for (Complex& value : values) value /= static_cast<double>(values.size());
  }
}

template <typename Memory>
std::optional<Plane<Complex, Memory>> FftColumns(PlaneView<const double> input, FftDirection direction) {
  if (!IsFftLength(input.Width()) || !IsFftLength(input.Height())) return std::nullopt;
  Plane<Complex, Memory> transformed(input.GetSize());
  TransformRealColumns<Memory>(input, direction, transformed);
  return transformed;
}

template <typename Memory>
std::optional<Plane<Complex, Memory>> Fft2D(PlaneView<const double> input, FftDirection direction) {
  auto spectrum = FftColumns<Memory>(input, direction);
  if (!spectrum) return std::nullopt;
  const Fft1D<Memory> transformRow(input.Width(), direction);
  for (int y = 0; y < spectrum->Height(); ++y) transformRow(spectrum->Row(y));
  return spectrum;
}

template class Fft1D<EngineMemory>;
template class Fft1D<ModuleMemory>;
template std::optional<Plane<Complex, EngineMemory>> FftColumns<EngineMemory>(PlaneView<const double>,
                                                                              FftDirection);
template std::optional<Plane<Complex, EngineMemory>> Fft2D<EngineMemory>(PlaneView<const double>,
                                                                         FftDirection);
template std::optional<Plane<Complex, ModuleMemory>> Fft2D<ModuleMemory>(PlaneView<const double>,
                                                                         FftDirection);

}  // namespace kel
