// Sub-pixel position and shape of bright regions, measured as if the lens did not distort.
#pragma once

#include <optional>

#include "base/plane.h"
#include "base/small_matrix.h"
#include "geometry/camera/sensor_geometry.h"

namespace kel {

/// No real camera sees anything this many ideal pixels out. It bounds the work that an absurd calibration
/// can cause.
inline constexpr int kMaxIdealOffset = 8192;

/// A region's area, centroid and central second moments, in ideal pixels.
struct BlobMoments {
  double weight = 0;
  Vec2 mean;
  double varianceX = 0;
  double covariance = 0;
  double varianceY = 0;
};

/// The moments of each label below `labelCount`; zeros for the background and for single pixels. Nothing
/// when a region reaches beyond what the lens model can undistort.
std::optional<EngineVector<BlobMoments>> CalcBlobMoments(ImageView labels, int labelCount,
                                                         const CameraModel& camera);

}  // namespace kel
