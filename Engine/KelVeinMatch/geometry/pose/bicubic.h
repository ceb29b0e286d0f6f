#pragma once

#include <array>

namespace kel {

/// The monomials 1, x, x², x³ at one x, or their derivatives.
using Monomials = std::array<double, 4>;

constexpr Monomials MonomialValues(double x) { return {1, x, x * x, x * x * x}; }
constexpr Monomials MonomialSlopes(double x) { return {0, 1, 2 * x, 3 * x * x}; }
constexpr Monomials MonomialCurvatures(double x) { return {0, 0, 2, 6 * x}; }

/// A polynomial in s and t with vector values: [p][q] is the coefficient of s^p·t^q.
template <typename T>
using Bicubic = std::array<std::array<T, 4>, 4>;

/// The value of a polynomial, or one of its partial derivatives, as the monomials decide.
template <typename T>
constexpr T EvaluateBicubic(const Bicubic<T>& polynomial, const Monomials& s, const Monomials& t) {
  T sum{};
  for (int p = 0; p < 4; ++p) {
    const std::array<T, 4>& row = polynomial[p];
    sum = sum + s[p] * (t[0] * row[0] + t[1] * row[1] + t[2] * row[2] + t[3] * row[3]);
  }
  return sum;
}

}  // namespace kel
