// The cost of a pose: an image term, a ray term and a prior term, each with its exact derivatives.
//
// Every evaluation here must have room for the context's points and rays.
#pragma once

#include "base/error_record.h"
#include "geometry/pose/fit_records.h"

namespace kel {

/// Whether a point or a ray joined the cost or left it. Costs across such a change cannot be compared.
enum class Visibility { kSame, kChanged };

/// Sums the three terms at `parameters`, and tells how that differs from what `evaluation` held before:
///
///     ½·Σ w·(projected − image)²  +  ½·Σ w·(depth of the hit − depth)²  +  Σ w·(parameter − start)⁸
///
/// Points behind the camera and rays that miss add nothing. Those without weight keep their entries.
Visibility EvaluateFit(const FitContext& context, const PoseParameters& parameters, FitEvaluation& evaluation,
                       ErrorRecord& error);

/// Projects every point at the start parameters, whatever its weight. Fails, without a record, for a focal
/// length that is not positive.
Status ProjectFitPoints(const FitContext& context, FitEvaluation& evaluation);

/// Intersects every ray with the surface at the start parameters, whatever its weight.
void IntersectFitRays(const FitContext& context, FitEvaluation& evaluation, ErrorRecord& error);

}  // namespace kel
