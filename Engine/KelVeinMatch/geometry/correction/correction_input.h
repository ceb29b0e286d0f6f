// What the geometric corrections read and what they return.
//
// Three grids meet here: the frame; the corrected region, whose unit is a reduced pixel (`scale` frame
// pixels); and the output grid, onto which a box of the region is resampled.
#pragma once

#include <optional>

#include "base/plane.h"
#include "geometry/beams/distance_result.h"
#include "geometry/camera/camera_intrinsics.h"
#include "geometry/camera/sensor_geometry.h"
#include "geometry/pose/hand_pose.h"

namespace kel {

/// How a capture with a hand pose is corrected. Without a pose every mode is `kPlain`.
enum class CorrectionMode { kPlain = 0, kPostureModel = 1, kHandBox = 2 };

/// The mode of a host's number, or empty for a number that names none.
constexpr std::optional<CorrectionMode> ToCorrectionMode(uint32_t mode) {
  if (mode > static_cast<uint32_t>(CorrectionMode::kHandBox)) return std::nullopt;
  return static_cast<CorrectionMode>(mode);
}

/// The frame and the part of it to correct.
struct CorrectionInput {
  ImageView frame;
  ImageView handMask;  ///< Of the reduced size. `MakeCorrectedImage` does not read it.
  int scale = 1;       ///< Frame pixels per reduced pixel.
  Size region;
  Box crop;  ///< On the region's grid; it may reach beyond it.
  Size output;
  int fadeWidth = 10;  ///< Frame pixels over which the image fades to black beyond its border.

  constexpr Size ReducedSize() const { return {frame.Width() / scale, frame.Height() / scale}; }

  /// Whether the reduced frame, the crop box and the output grid all have pixels.
  constexpr bool HasArea() const {
    return scale > 0 && frame.Width() >= scale && frame.Height() >= scale && crop.width > 0 &&
           crop.height > 0 && output.width > 0 && output.height > 0;
  }
};

/// What is known of the sensor and the hand, which decides the method. Null means absent; nothing is owned.
struct CorrectionModels {
  CorrectionMode mode = CorrectionMode::kPlain;
  const HandPoseResult* pose = nullptr;
  const SensorGeometry* geometry = nullptr;
  const DistanceResult* distance = nullptr;
  const CameraIntrinsics* intrinsics = nullptr;
};

/// The corrected cut-out that vein extraction works on; all three have the output size.
struct WorkingImages {
  Image image;
  Image validMask;  ///< Set on the hand.
  Image edgeMask;   ///< Set where the pixel comes from the frame's border band, or from beyond it.
};

}  // namespace kel
