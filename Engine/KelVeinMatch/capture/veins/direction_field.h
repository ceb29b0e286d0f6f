// Lines at full resolution, straight from the eigen-analysis of the Hessian.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "capture/veins/line_field.h"

namespace kel {

/// The dark lines of an image, each as strong as the curvature across it. There is no line outside
/// `rectangle` or outside `mask`, which has the image's size or is an empty view. `scale` must be above 0.
std::optional<LineField> CalcHessianDirection(ImageView image, Box rectangle, ImageView mask, double scale,
                                              ErrorRecord& error);

/// Per pixel, the eigenvalue of larger magnitude and the direction of the line that it curves across.
struct HessianEigen {
  Plane<double> eigenvalue;  ///< Positive on dark lines, negative on bright ones.
  Plane<double> angle;       ///< In radians from +x toward +y, -π/2 to π/2.
};

/// Like `CalcHessianDirection`, for dark and bright lines. Both planes are 0 outside the rectangle and mask.
std::optional<HessianEigen> CalcHessianEigen(ImageView image, Box rectangle, ImageView mask, double scale,
                                             ErrorRecord& error);

}  // namespace kel
