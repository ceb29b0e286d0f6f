// The line-strength field: what the vein filters produce and every later stage reads.
#pragma once

#include "base/plane.h"

namespace kel {

/// A line of direction t and strength r as r (cos 2t, sin 2t). Doubling the angle makes opposite directions
/// equal and perpendicular ones opposite. (0, 0) means no line.
struct LineVector {
  double c = 0;
  double s = 0;

  constexpr bool IsLine() const { return c != 0 || s != 0; }
  constexpr double SquaredStrength() const { return c * c + s * s; }
  friend constexpr bool operator==(LineVector, LineVector) = default;
};

using LineField = Plane<LineVector>;
using LineFieldView = PlaneView<const LineVector>;

/// Reduces a field by keeping the strongest vector of each `factor` × `factor` block, the first on ties.
LineField DecimateDirectionField(LineFieldView field, int factor);

/// 1 where the field has a line, else 0.
Image MarkLinePixels(LineFieldView field);

/// The root mean square of the strength over a mask of the field's size; 0 when the mask is empty.
double CalcLineStrengthRms(LineFieldView field, ImageView mask);

}  // namespace kel
