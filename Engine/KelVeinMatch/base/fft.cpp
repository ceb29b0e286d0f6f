#include "base/fft.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <utility>

#include "base/numeric.h"

namespace kel {
namespace {

/// The plain product: the library's operator would also look for infinities.
Complex Multiply(Complex a, Complex b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

/// Works on the parts: a copy of a whole `Complex` goes through the stack, and stalls the processor.
void Butterfly(Complex& even, Complex& odd, const Complex& twiddle) {
  const double real = even.real();
  const double imag = even.imag();
  const Complex turned = Multiply(odd, twiddle);
  even = {real + turned.real(), imag + turned.imag()};
  odd = {real - turned.real(), imag - turned.imag()};
}

void ReverseBitOrder(std::span<Complex> values) {
  size_t reversed = 0;
  for (size_t i = 1; i < values.size(); ++i) {
    size_t bit = values.size() / 2;
    for (; (reversed & bit) != 0; bit /= 2) reversed ^= bit;
    reversed |= bit;
    if (i < reversed) std::swap(values[i], values[reversed]);
  }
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
Fft1D<Memory>::Fft1D(int length, FftDirection direction) : twiddles_(length / 2), direction_(direction) {
  assert(IsFftLength(length));
  for (int k = 0; k < length / 2; ++k) {
    const double angle = 2 * kPi * k / length;
    twiddles_[k] = {std::cos(angle),
                    direction == FftDirection::kForward ? -std::sin(angle) : std::sin(angle)};
  }
}

template <typename Memory>
void Fft1D<Memory>::operator()(std::span<Complex> values) const {
  assert(values.size() == 2 * twiddles_.size());
  ReverseBitOrder(values);
  for (size_t half = 1; half < values.size(); half *= 2) {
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
