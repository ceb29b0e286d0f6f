#pragma once

#include "base/plane.h"

namespace kel {

/// The share of the hand that counts as its roughest: the palm centre avoids it, and rays stop at it.
inline constexpr double kCentreWindowShare = 0.05;

/// What the search for the palm works on, in pixels of the reduced image.
struct HandTexture {
  ImageView texture;
  ImageView mask;  ///< The dilated hand mask.
  Size cell;       ///< The smallest acceptable hand.
};

}  // namespace kel
