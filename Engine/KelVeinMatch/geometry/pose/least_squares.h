#pragma once

#include <optional>
#include <span>

#include "base/plane.h"
#include "platform/allocators.h"

namespace kel {

inline constexpr int kMaxLeastSquaresUnknowns = 100;

/// The x that minimises |A·x − b|, by the normal equations; a row of the plane is a row of A. All zero when
/// they are singular or the iteration does not settle. Nothing for too many unknowns or a `b` of another
/// height.
std::optional<EngineVector<double>> SolveLeastSquares(PlaneView<const double> a, std::span<const double> b);

}  // namespace kel
