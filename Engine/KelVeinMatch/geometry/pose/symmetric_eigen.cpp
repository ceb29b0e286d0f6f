// Householder reduction to tridiagonal form, then implicit shifted QR steps (Golub and Van Loan, "Matrix
// Computations", section 8.3).
#include "geometry/pose/symmetric_eigen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <span>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr int kMaxIterationsPerValue = 40;

/// The matrix is Q·T·Qᵀ with Q = `basis` and a tridiagonal T.
struct Tridiagonal {
  EngineVector<double> diagonal;
  EngineVector<double> offDiagonal;  // [i] couples i and i + 1.
  Plane<double> basis;
};

/// The indices of `values` from the largest down; equal values keep their order.
EngineVector<int> DescendingOrder(std::span<const double> values) {
  EngineVector<int> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::ranges::sort(order,
                    [&](int a, int b) { return values[a] != values[b] ? values[a] > values[b] : a < b; });
  return order;
}

double SymmetricEntry(PlaneView<const double> matrix, int a, int b) {
  return matrix(std::max(a, b), std::min(a, b));
}

EngineVector<double> AbsoluteRowSums(PlaneView<const double> matrix) {
  EngineVector<double> sums(matrix.Height());
  for (int row = 0; row < matrix.Height(); ++row) {
    for (int column = 0; column < matrix.Width(); ++column) {
      sums[row] += std::abs(SymmetricEntry(matrix, row, column));
    }
  }
  return sums;
}

double LargestMagnitude(std::span<const double> values) {
  double largest = 0;
  for (const double value : values) largest = std::max(largest, std::abs(value));
  return largest;
}

double Dot(std::span<const double> a, std::span<const double> b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
}

/// M ← M·H with the reflector H = I − 2·w·wᵀ ÷ (wᵀ·w), which acts on the last columns.
void ReflectRows(std::span<const double> w, Plane<double>& m) {
  const double factor = 2 / Dot(w, w);
  for (int row = 0; row < m.Height(); ++row) {
    const std::span<double> tail = m.Row(row).last(w.size());
    const double along = factor * Dot(tail, w);
    for (size_t i = 0; i < w.size(); ++i) tail[i] -= along * w[i];
  }
}

void Transpose(Plane<double>& m) {
  for (int row = 0; row < m.Height(); ++row) {
    for (int column = 0; column < row; ++column) std::swap(m(column, row), m(row, column));
  }
}

/// Clears a row beyond its off-diagonal entry, and its column with it.
void ReduceRow(int row, Plane<double>& m, Plane<double>& basis) {
  const std::span<const double> part = m.Row(row).subspan(row + 1);
  const double largest = LargestMagnitude(part);
  if (largest == 0) return;
  EngineVector<double> w(part.begin(), part.end());
  for (double& entry : w) entry /= largest;
  // The part is reflected onto the side opposite its leading entry, so that nothing cancels here.
  w[0] += std::copysign(std::sqrt(Dot(w, w)), w[0]);
  ReflectRows(w, m);
  Transpose(m);
  ReflectRows(w, m);
  ReflectRows(w, basis);
}

/// The heaviest rows go first, which keeps the small eigenvalues of a graded matrix accurate. The basis
/// starts as that permutation, so its rows end in the order of the input.
Tridiagonal Tridiagonalise(PlaneView<const double> matrix, std::span<const int> order) {
  const int size = matrix.Width();
  Tridiagonal t{EngineVector<double>(size), EngineVector<double>(size - 1), Plane<double>(matrix.GetSize())};
  Plane<double> m(matrix.GetSize());
  for (int row = 0; row < size; ++row) {
    t.basis(row, order[row]) = 1;
    for (int column = 0; column < size; ++column) {
      m(column, row) = SymmetricEntry(matrix, order[row], order[column]);
    }
  }
  for (int row = 0; row + 2 < size; ++row) ReduceRow(row, m, t.basis);
  for (int i = 0; i < size; ++i) t.diagonal[i] = m(i, i);
  for (int i = 0; i + 1 < size; ++i) t.offDiagonal[i] = m(i + 1, i);
  return t;
}

/// The eigenvalue of the block's trailing 2 × 2 corner that is nearer to its last entry.
double WilkinsonShift(const Tridiagonal& t, int last) {
  const double coupling = t.offDiagonal[last - 1];
  const double g = (t.diagonal[last] - t.diagonal[last - 1]) / (2 * coupling);
  return t.diagonal[last] + coupling / (g + std::copysign(std::sqrt(g * g + 1), g));
}

/// One QR step on the block from `first` to `last`: the shifted first rotation makes a bulge beside the band,
/// and the further ones chase it out at the end.
void ChaseBulge(int first, int last, Tridiagonal& t) {
  EngineVector<double>& d = t.diagonal;
  EngineVector<double>& e = t.offDiagonal;
  double pivot = d[first] - WilkinsonShift(t, last);
  double bulge = e[first];
  for (int k = first; k < last && bulge != 0; ++k) {
    const double length = std::sqrt(Square(pivot) + Square(bulge));
    const double c = pivot / length;
    const double s = bulge / length;
    if (k > first) e[k - 1] = length;
    const double exchange = s * (d[k + 1] - d[k]) + 2 * c * e[k];
    d[k] += s * exchange;
    d[k + 1] -= s * exchange;
    e[k] = c * exchange - e[k];
    pivot = e[k];
    if (k + 1 < last) {
      bulge = s * e[k + 1];
      e[k + 1] *= c;
    }
    for (int row = 0; row < t.basis.Height(); ++row) {
      const double left = t.basis(k, row);
      const double right = t.basis(k + 1, row);
      t.basis(k, row) = c * left + s * right;
      t.basis(k + 1, row) = c * right - s * left;
    }
  }
}

/// Iterates until the entry at `last` is coupled to no other.
bool SplitOffValue(int last, Tridiagonal& t) {
  for (int iteration = 0;; ++iteration) {
    int first = last;
    while (first > 0 && !(std::abs(t.offDiagonal[first - 1]) < kEpsilon)) --first;
    if (first == last) return true;
    if (iteration == kMaxIterationsPerValue) return false;
    ChaseBulge(first, last, t);
  }
}

bool Diagonalise(Tridiagonal& t) {
  const double largestCoupling = LargestMagnitude(t.offDiagonal);
  if (largestCoupling == 0) return true;
  const double scale = std::max(LargestMagnitude(t.diagonal), largestCoupling);
  for (double& entry : t.diagonal) entry /= scale;
  for (double& entry : t.offDiagonal) entry /= scale;
  for (int last = t.basis.Width() - 1; last > 0; --last) {
    if (!SplitOffValue(last, t)) return false;
  }
  for (double& entry : t.diagonal) entry *= scale;
  return true;
}

EigenPairs SortedPairs(const Tridiagonal& t) {
  const EngineVector<int> order = DescendingOrder(t.diagonal);
  EigenPairs pairs{t.diagonal, t.basis};
  for (int column = 0; column < t.basis.Width(); ++column) {
    pairs.values[column] = t.diagonal[order[column]];
    for (int row = 0; row < t.basis.Height(); ++row) pairs.vectors(column, row) = t.basis(order[column], row);
  }
  return pairs;
}

/// Only numbers can be sorted.
bool AreFinite(std::span<const double> values) {
  return std::ranges::all_of(values, [](double value) { return std::isfinite(value); });
}

}  // namespace

std::optional<EigenPairs> CalcSymEigen(PlaneView<const double> matrix) {
  if (matrix.Empty() || matrix.Width() != matrix.Height()) return std::nullopt;
  const EngineVector<double> rowSums = AbsoluteRowSums(matrix);
  if (!AreFinite(rowSums)) return std::nullopt;
  Tridiagonal t = Tridiagonalise(matrix, DescendingOrder(rowSums));
  if (!Diagonalise(t) || !AreFinite(t.diagonal)) return std::nullopt;
  return SortedPairs(t);
}

}  // namespace kel
