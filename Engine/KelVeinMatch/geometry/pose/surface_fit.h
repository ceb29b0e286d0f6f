// Poses a surface model by a bounded Newton method on the cost of `EvaluateFit`.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "geometry/pose/fit_records.h"

namespace kel {

enum class FitEnd {
  kConverged = 0,  ///< No step improves on the result.
  kIterationLimit = 1,
  kNotPossible = 2,  ///< Too few data, a start outside the bounds, or a Hessian that cannot be decomposed.
};

/// Fits from the context's start parameters. Unless that is not possible, `work` receives the result and its
/// evaluation. Fails, without a record, for a negative weight, a focal length that is not positive, no free
/// parameter, or a work area made for other counts.
std::optional<FitEnd> FitSurfacePose(const FitContext& context, FitWorkArea& work, ErrorRecord& error);

}  // namespace kel
