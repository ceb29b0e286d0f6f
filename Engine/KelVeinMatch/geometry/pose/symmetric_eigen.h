// The eigen-decomposition of a small symmetric matrix. Matrices are planes: (x, y) is (column, row).
#pragma once

#include <optional>

#include "base/plane.h"
#include "platform/allocators.h"

namespace kel {

struct EigenPairs {
  EngineVector<double> values;  ///< The largest first.
  Plane<double> vectors;        ///< Orthonormal; column j belongs to value j.
};

/// Reads the upper triangle only. Nothing for a matrix that is empty or not square, and when the iterations
/// do not converge.
std::optional<EigenPairs> CalcSymEigen(PlaneView<const double> matrix);

}  // namespace kel
