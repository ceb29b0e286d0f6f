#pragma once

#include <span>

#include "base/plane.h"
#include "capture/veins/second_derivatives.h"

namespace kel {

/// The pixels that a line filter works on, with the derivatives of a rectangle around them.
struct HessianRegion {
  Size size;       ///< Of the filter's output.
  Box rectangle;   ///< Inside `extended`.
  ImageView mask;  ///< Of `size`, or an empty view for every pixel of the rectangle.
  Box extended;
  Plane<FixedHessian> derivatives;  ///< Of `extended`.

  /// Calls `visit(x, y, derivatives)` for each row of the rectangle, with the derivatives of its pixels from
  /// (x, y) to its right end, whatever the mask.
  template <typename Visit>
  void ForEachRow(Visit visit) const {
    for (int y = rectangle.y; y < rectangle.y + rectangle.height; ++y) {
      const auto row = derivatives.Row(y - extended.y).subspan(rectangle.x - extended.x, rectangle.width);
      visit(rectangle.x, y, std::span<const FixedHessian>(row));
    }
  }

  /// Calls `visit(x, y, hessian)` for each pixel of the rectangle that the mask holds.
  template <typename Visit>
  void ForEachPixel(Visit visit) const {
    for (int y = rectangle.y; y < rectangle.y + rectangle.height; ++y) {
      for (int x = rectangle.x; x < rectangle.x + rectangle.width; ++x) {
        if (mask.Empty() || mask(x, y) != 0) {
          visit(x, y, FixedToDouble(derivatives(x - extended.x, y - extended.y)));
        }
      }
    }
  }
};

/// Whether the line filters can work on this image at this scale.
inline bool IsFilterInput(ImageView image, double scale) {
  constexpr int kMinimumSide = 5;
  return image.Width() >= kMinimumSide && image.Height() >= kMinimumSide && scale > 0;
}

}  // namespace kel
