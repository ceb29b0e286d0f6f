// The lens of a sensor without beams, as two cubic polynomials.
#pragma once

#include <array>

#include "base/small_matrix.h"

namespace kel {

/// The coefficients of 1, x, y, x², x·y, y², x³, x²·y, x·y² and y³.
using CubicCoefficients = std::array<double, 10>;

/// Maps the corrected region onto the frame. It has the layout of a host's block of 28 doubles.
struct CameraIntrinsics {
  std::array<double, 2> header{};  ///< Carried with the block and never read.
  double frameWidth = 0;           ///< The frame that the region's size refers to, in pixels.
  double frameHeight = 0;
  double regionWidth = 0;  ///< The corrected region of such a frame, in pixels.
  double regionHeight = 0;
  Vec2 offset;  ///< Added to a point before the polynomials see it.
  CubicCoefficients sourceX{};
  CubicCoefficients sourceY{};

  /// What every accepted block satisfies.
  constexpr bool HasFrameSize() const { return frameWidth > 0 && frameHeight > 0; }
};

static_assert(sizeof(CameraIntrinsics) == 28 * sizeof(double));

/// The built-in block, for a host that asks for the correction and brings no calibration.
const CameraIntrinsics& GetDefaultCameraIntrinsics();

/// The frame position of a point of the corrected region, both as fractions of the frame's size.
constexpr Vec2 EvalIntrinsicsPolynomial(Vec2 point, const CameraIntrinsics& intrinsics) {
  const double x = intrinsics.offset.x + point.x;
  const double y = intrinsics.offset.y + point.y;
  const auto evaluate = [x, y](const CubicCoefficients& c) {
    return (c[0] + 0.5) + c[1] * x + c[2] * y + c[3] * (x * x) + c[4] * (x * y) + c[5] * (y * y) +
           c[6] * (x * x * x) + c[7] * (x * x * y) + c[8] * (x * y * y) + c[9] * (y * y * y);
  };
  return {evaluate(intrinsics.sourceX), evaluate(intrinsics.sourceY)};
}

}  // namespace kel
