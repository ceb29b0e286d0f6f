// Removes the lens distortion of a beam sensor, in fixed point.
#pragma once

#include <cstdint>
#include <optional>

#include "base/error_record.h"
#include "geometry/correction/cell_position_table.h"
#include "geometry/correction/correction_input.h"
#include "geometry/correction/sampling.h"

namespace kel {

/// A `CameraModel` in fixed point.
struct FixedCameraModel {
  int32_t width = 0;
  int32_t height = 0;
  FixedPoint principalPoint;
  int32_t focal = 0;       ///< In 1/32 pixel.
  int32_t aspectTerm = 0;  ///< (aspect − 1) · 2¹⁶.
  int32_t skew = 0;        ///< skew · 2¹⁶.
  int32_t k1 = 0;          ///< k1 · 2³³.
  int32_t k2 = 0;          ///< k2 · 2⁵⁰.
};

/// Nothing for a camera outside the fixed-point limits, which are tighter than `ValidateCameraModel`'s.
std::optional<FixedCameraModel> MakeFixedCameraModel(const CameraModel& camera);

/// `DistortPoint` for a position that includes the principal point. Nothing when the lens would change its
/// radius by the whole radius or more.
std::optional<FixedPoint> MapFixedPoint(FixedPoint position, const FixedCameraModel& camera);

/// Takes the crop box as undistorted positions and samples the frame through the camera of the result's
/// surface. Fills `cells`. Fails without a surface, and for a camera, box or step beyond the limits.
std::optional<WorkingImages> CorrectImageGeometry(const CorrectionInput& input,
                                                  const DistanceResult& distance, CellPositionTable& cells,
                                                  ErrorRecord& error);

}  // namespace kel
