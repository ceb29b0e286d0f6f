#pragma once

#include "base/plane.h"

namespace kel {

/// Whether the root-mean-square difference between two frames of one size reaches `threshold` over the hand.
/// `handMask` is `scale` times smaller than the frames.
bool HandMoved(ImageView frame, ImageView previous, ImageView handMask, int scale, int threshold);

}  // namespace kel
