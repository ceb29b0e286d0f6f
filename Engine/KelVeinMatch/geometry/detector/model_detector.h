// The model-driven detector: finds the landmarks of a hand's outline, for the blob and region checks.
#pragma once

#include "base/bytes.h"
#include "base/outcome.h"
#include "base/plane.h"
#include "geometry/detector/detection.h"
#include "geometry/detector/detector_model.h"

namespace kel {

struct DetectorImages {
  ImageView lit;
  ImageView ambient;   ///< Of the same size, or empty.
  ImageView handMask;  ///< Of the reduced size. Landmarks are looked for near its border.
};

/// The sums of the responses, by which a hand is believed or not.
struct DetectorScore {
  double gapPrimary = 0;  ///< Over the six flanks of the finger gaps.
  double gapSecondary = 0;
  double secondary = 0;  ///< Over all parts.

  /// Whether the outline is sure enough to be held against the hand mask.
  bool TrustsOutline() const;

  /// Whether the hand is sure enough for the blob check.
  bool TrustsHand(DetectorModelType type) const;
};

/// The best fit of any shape on either side. It may have no landmarks at all.
struct DetectedOutline {
  FoundParts landmarks;
  ThumbSide side = ThumbSide::kLeft;
  DetectorScore score;
  GridWindow maskBox;  ///< The bounds of the hand mask on the search grid.
};

/// Gives nothing for a model without kernels or with a flat shape, an image smaller than the search grid, and
/// a mask that is empty on it.
Outcome<DetectedOutline> FindHandOutline(const DetectorImages& images, const DetectorModel& model,
                                         ErrorRecord& error);

/// Which check the detection is for.
struct DetectorChecks {
  bool region = false;  ///< Asks for `Detection::detectorMask` and `count`.
  bool blob = false;    ///< Asks for `Detection::box`.
};

/// Gives nothing when `FindHandOutline` does, and for a stored model that does not load.
Outcome<Detection> RunModelDetector(DetectorChecks checks, const DetectorImages& images, ByteView storedModel,
                                    ErrorRecord& error);

}  // namespace kel
