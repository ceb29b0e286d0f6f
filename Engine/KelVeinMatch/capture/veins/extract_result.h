#pragma once

#include "base/bytes.h"
#include "base/plane.h"

namespace kel {

/// The outputs of one extraction.
struct ExtractResult {
  double quality = 0;   ///< The root mean square of the line strength over the palm.
  Image correctedCopy;  ///< Darkened by the line strength; made only when a kind is chosen.
  Image lineImage;      ///< Half the size of the working image.
  Bytes templateBytes;  ///< The capture's serialised template, for the caller to move out.

  /// The share of the detected part that suspicious lines cover: 0 when there are none or the check did not
  /// run, -1 when the detector gave no column limit.
  double blobRatio = 0;
  Image blobMask;  ///< Reduced size; what a retry leaves out when the blob check finds something.

  int derivativeVariantUsed = 0;  ///< The `DerivativeVariant` of the last half-scale line map.
};

}  // namespace kel
