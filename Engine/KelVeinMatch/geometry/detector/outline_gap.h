// The outline-gap check: does the hand mask stop short of the outline that the landmarks describe?
#pragma once

#include "base/plane.h"
#include "geometry/detector/hand_parts.h"

namespace kel {

struct OutlineGaps {
  Image bands;             ///< 255 on the outline, fading towards the mask; 0 where there is no gap.
  bool excessive = false;  ///< Whether the bands amount to more than 7% of the mask.
};

/// Walks inwards from the outline to the mask, which is given on the fine grid, as the bands are.
OutlineGaps FindOutlineGaps(const FoundParts& landmarks, ThumbSide side, ImageView fineMask);

/// The bands at another size: each pixel is the mean of the cells that fall on it or next to it.
Image RenderGapImage(ImageView bands, Size size);

}  // namespace kel
