// Dilation and erosion of masks with the 8-neighbourhood. Pixels outside the image take no part, so the
// border neither grows a region nor erodes it. Without any pass the mask is returned as it is.
#pragma once

#include "base/plane.h"

namespace kel {

/// Grows the set regions by one pixel per pass.
Image DilateMask(ImageView mask, int passes);

/// Shrinks the set regions by one pixel per pass.
Image ErodeMask(ImageView mask, int passes);

}  // namespace kel
