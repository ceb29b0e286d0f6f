// The radix-2 discrete Fourier transform.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <span>

#include "base/plane.h"

namespace kel {

using Complex = std::complex<double>;

/// Forward: X(u) = Σ f(x) e^(-2πi ux/n), unscaled. Inverse: e^(+2πi ux/n), divided by n.
enum class FftDirection { kForward, kInverse };

/// Whether a length can be transformed: a power of two, at least 2.
constexpr bool IsFftLength(int length) { return length >= 2 && (length & (length - 1)) == 0; }

/// Transforms sequences of one length with a table of twiddle factors, kept in the given memory family.
template <typename Memory = EngineMemory>
class Fft1D {
 public:
  /// `length` must pass `IsFftLength`.
  Fft1D(int length, FftDirection direction);

  /// Transforms `values`, of that length, in place.
  void operator()(std::span<Complex> values) const;

 private:
  /// A twiddle factor a + ib, kept as (a, a) and (−b, b).
  struct Twiddle {
    std::array<double, 2> real;
    std::array<double, 2> imag;
  };

  Vector<Twiddle, Memory> twiddles_;
  Vector<std::array<uint32_t, 2>, Memory> reversedPairs_;
  FftDirection direction_;
};

/// The first pass of `Fft2D` alone: every column of a real plane transformed, the rows not yet. Empty unless
/// both sides pass `IsFftLength`.
template <typename Memory = EngineMemory>
std::optional<Plane<Complex, Memory>> FftColumns(PlaneView<const double> input,
                                                 FftDirection direction = FftDirection::kForward);

/// The transform of a real plane, with frequency zero at (0, 0). Empty unless both sides pass `IsFftLength`.
template <typename Memory = EngineMemory>
std::optional<Plane<Complex, Memory>> Fft2D(PlaneView<const double> input,
                                            FftDirection direction = FftDirection::kForward);

/// The squared magnitude at frequency (u, v), either of which may be negative.
inline double PowerAt(PlaneView<const Complex> spectrum, int u, int v) {
  const Complex value = spectrum(u < 0 ? u + spectrum.Width() : u, v < 0 ? v + spectrum.Height() : v);
  return value.real() * value.real() + value.imag() * value.imag();
}

}  // namespace kel
