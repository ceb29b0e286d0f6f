// Two pixels' Hessians at once, for the filters that take their eigenvalues a row at a time.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include "capture/veins/second_derivatives.h"

namespace kel {

/// The Hessians of two neighbouring pixels, one in each lane, and the gaps between their eigenvalues. Each
/// lane holds exactly what `FixedToDouble` and `Hessian::EigenvalueGap` give, as the operations are the same
/// and in the same order; scaling by a power of two is exact, whether it divides or multiplies.
struct HessianPair {
  __m128d xx;
  __m128d xy;
  __m128d yy;
  __m128d gap;

  /// From the derivatives of the two pixels that `first` points to.
  explicit HessianPair(const FixedHessian* first)
      : xx(Load(first, &FixedHessian::xx)),
        xy(Load(first, &FixedHessian::xy)),
        yy(Load(first, &FixedHessian::yy)) {
    const __m128d difference = _mm_sub_pd(xx, yy);
    const __m128d mixed = _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(4), xy), xy);
    gap = _mm_sqrt_pd(_mm_add_pd(mixed, _mm_mul_pd(difference, difference)));
  }

  __m128d Trace() const { return _mm_add_pd(xx, yy); }

 private:
  static __m128d Load(const FixedHessian* first, int32_t FixedHessian::*component) {
    constexpr double kScale = 1.0 / (1 << kSmoothedFractionBits);
    return _mm_mul_pd(_mm_set_pd(first[1].*component, first[0].*component), _mm_set1_pd(kScale));
  }
};

}  // namespace kel
#endif
