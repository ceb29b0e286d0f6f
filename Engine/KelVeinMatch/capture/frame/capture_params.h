// The settings of capture processing.
#pragma once

#include <optional>

#include "base/numeric.h"
#include "base/plane.h"
#include "geometry/camera/camera_intrinsics.h"
#include "geometry/camera/sensor_geometry.h"
#include "geometry/correction/correction_input.h"

namespace kel {

/// How the brightness of a frame depends on its exposure level.
struct ExposureModel {
  double referenceLevel = 80.0;
  double offset = -0.038137;
  double slope = 0.012960275;

  constexpr double Brightness(double level) const { return slope * level + offset; }
};

/// Lengths are in pixels of the full frame. A `CaptureContext` is built from the exposure model, the
/// correction mode, the stability threshold, the intrinsics and the geometry: discard it when they change.
struct CaptureParams {
  ExposureModel exposureModel;
  int foregroundThreshold = 60;    ///< Grey level from which a pixel can be hand.
  int differenceThreshold = 40;    ///< The same after the ambient image is subtracted.
  int blockSize = 16;              ///< Side of the frame history's blocks, in reduced pixels.
  double historyTolerance = 0.03;  ///< Relative histogram distance within which a block is unchanged.

  bool checkLowPosition = true;
  int lowPositionRow = 144;          ///< A palm whose top lies at or below this row is too low.
  double sideEdgeFactor = 1.0;       ///< Share of the first or last column that a hand running off covers.
  double topBottomEdgeFactor = 1.0;  ///< The same for the first or last row.

  /// Root-mean-square grey difference between two frames from which the hand is moving; negative: no test.
  int stabilityThreshold = -1;

  Size minHandSize{170, 170};  ///< Also decides how far a frame is reduced.
  Size cropSize{280, 280};     ///< The largest working image.
  int cropMargin = 10;         ///< Added around the palm; also the width over which a frame's edge fades out.

  bool makeBinarisedImage = false;
  CorrectionMode correctionMode = CorrectionMode::kPlain;
  std::optional<CameraIntrinsics> cameraIntrinsics;
  std::optional<SensorGeometry> sensorGeometry;  ///< Takes precedence over the intrinsics.
};

/// The crop margin that the vein filters need at an extraction scale.
constexpr int CalcBoxMargin(double extractionScale) {
  constexpr double kMarginPerScale = 2.5;
  return extractionScale > 0 ? Round(kMarginPerScale * extractionScale) : 0;
}

}  // namespace kel
