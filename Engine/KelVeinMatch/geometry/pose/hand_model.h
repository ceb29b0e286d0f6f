// The built-in model of an adult's open hand, held level over the sensor with the fingers up.
//
// It is drawn from common proportions and was not fitted to real hands. Points are in millimetres in the
// camera frame, at the standard pose: the one whose angles and translation are 0.
#pragma once

#include <array>

#include "base/small_matrix.h"
#include "geometry/pose/landmarks.h"
#include "geometry/pose/surface_model.h"

namespace kel {

inline constexpr int kHandModelPointCount = 25;

/// The landmarks that lie on the palm's outline, which are all that an image is searched for.
constexpr bool IsPalmLandmark(int landmark) { return landmark != kThumbOuter && landmark != kThumbInner; }

struct HandModel {
  /// The landmarks, then two joints of each finger from the index finger on.
  std::array<Vec3, kHandModelPointCount> points;

  /// Where the palm meets the wrist. They stand in for the two wrist landmarks when those are out of view.
  Vec3 nearAnchor;
  Vec3 farAnchor;

  /// The skin of the palm: u runs from the wrist to the fingers, v from the thumb's side to the far one.
  SurfaceGrid grid;
  SurfaceVariant variant = SurfaceVariant::kDirect;

  /// The mean of the palm's landmarks, about which a pose turns and scales the model.
  Vec3 Centre() const;
};

/// The left hand, whose thumb is on the left, for side 0; the right hand for any other side.
HandModel SetupHandModel(int side);

}  // namespace kel
