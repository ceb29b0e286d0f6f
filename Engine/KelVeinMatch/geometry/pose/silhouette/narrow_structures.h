#pragma once

#include "base/plane.h"

namespace kel {

/// Cuts bright structures that are narrower or lower than `length` pixels (at least 1) down to the level of
/// their surroundings. Rows and columns are filtered as one signal, in which each runs on into the next.
Image FilterNarrowStructures(ImageView image, int length);

}  // namespace kel
