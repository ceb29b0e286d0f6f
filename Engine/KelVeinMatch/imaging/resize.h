// Reducing images and enlarging masks by integer factors, which must be positive.
#pragma once

#include "base/plane.h"

namespace kel {

/// The truncated mean of every `factorX` × `factorY` block. Incomplete blocks at the right and at the bottom
/// are left out.
Image DecimateImage(ImageView image, int factorX, int factorY);

/// Like `DecimateImage`, over the pixels of a block that are set in `mask`; 0 for a block without any.
Image DecimateImageMasked(ImageView image, ImageView mask, int factorX, int factorY);

/// Enlarges a mask to `size`. Rows and columns beyond `factor` times the source repeat its edge.
Image UpscaleMask(ImageView mask, int factor, Size size);

}  // namespace kel
