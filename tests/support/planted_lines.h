#pragma once

#include "palm_renderer/renderer.h"

namespace kel::test {

/// A hand with a dark stroke running from the palm up each of the two middle fingers: what the blob check is
/// there to find.
inline palm::Palm PalmWithFingerStrokes(uint64_t identity) {
  palm::PalmOptions options;
  for (const double x : {-8.0, 15.0}) {
    for (int y = -56; y <= -36; ++y) options.marks.push_back({{x, 1.0 * y}, 1.5, 15});
  }
  return palm::Palm(identity, options);
}

}  // namespace kel::test
