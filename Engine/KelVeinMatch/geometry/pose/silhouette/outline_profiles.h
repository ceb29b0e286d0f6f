// The edges of a hand, each as one column per row. The near side is that of the main gap, beside the thumb.
#pragma once

#include <array>
#include <optional>

#include "geometry/pose/silhouette/hand_silhouette.h"

namespace kel {

/// Rows of the reduced image; both belong to the range.
struct RowRange {
  int first = 0;
  int last = kPoseImageSize.height - 1;

  constexpr int Count() const { return last - first + 1; }
  constexpr bool Contains(int row) const { return row >= first && row <= last; }
};

struct OutlineProfile {
  RowRange rows;
  bool facesLeft = false;  ///< Whether the background lies to its left.
  std::array<std::optional<int>, kPoseImageSize.height> columns{};  ///< Empty where the edge is absent.

  /// The edge's point in any row.
  std::optional<Vec2> At(int row) const;
  /// Its points from the top down; the range may reach beyond the profile's.
  EngineVector<Vec2> Points(RowRange range = {}) const;
};

struct HandOutline {
  int side = 0;                  ///< 0 with the main gap on the left, 1 on the right.
  OutlineProfile gapInner;       ///< The main gap's side towards the palm.
  OutlineProfile gapOuter;       ///< Its side towards the thumb.
  OutlineProfile nearLowerEdge;  ///< From the thumb's tip to the wrist.
  OutlineProfile nearOutline;    ///< Along the index finger into the main gap.
  OutlineProfile farEdge;        ///< Along the little finger to the wrist.
};

/// Nothing for a hand that is too short, or too far from the middle of the image.
std::optional<HandOutline> BuildOutlineProfiles(const HandSilhouette& silhouette, const HandGap& mainGap);

}  // namespace kel
