#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "capture/veins/line_field.h"
#include "capture/veins/second_derivatives.h"

namespace kel {

/// The dark lines of an image at half its size, with strengths up to 255: the Hessian's larger eigenvalue,
/// cleaned of everything that is not narrow or not among the strongest, along the Hessian's orientation.
///
/// There is no line outside `rectangle` (in full-size pixels) or outside `halfMask`, which has the size of
/// the result or is an empty view. `scale` must be above 0.
std::optional<LineField> ExtractHalfScaleLineMap(ImageView image, Box rectangle, ImageView halfMask,
                                                 double scale, DerivativeVariant variant, ErrorRecord& error);

}  // namespace kel
