#pragma once

#include <bitset>
#include <optional>

#include "geometry/pose/fit_records.h"

namespace kel {

/// What to subtract from the parameters: a Newton step whose Hessian is damped until it is positive
/// definite, and 0 for the fixed parameters. The gradient over the free ones must not vanish. Nothing when
/// the Hessian cannot be decomposed.
std::optional<PoseParameters> CalcNewtonStep(const FitEvaluation& at, std::bitset<kPoseParameterCount> free);

}  // namespace kel
