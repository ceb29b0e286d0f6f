// The hand as a region of the reduced image, and the background that it encloses from left and right.
#pragma once

#include <array>
#include <optional>

#include "base/plane.h"
#include "geometry/pose/hand_pose_context.h"
#include "geometry/pose/pose_verdict.h"
#include "geometry/pose/silhouette/pixel_runs.h"

namespace kel {

/// What the mask of a silhouette holds on the hand.
inline constexpr uint8_t kOnHand = 1;

/// The background columns next to the hand in one row, or the image's side where the hand reaches it.
struct HandSpan {
  int left = 0;
  int right = 0;

  constexpr double Centre() const { return (left + right) / 2.0; }
};

/// Enclosed background, such as that between two fingers: one run in each of its rows, from the top down.
struct HandGap {
  EngineVector<PixelRun> runs;  ///< Never empty.

  int RowCount() const { return static_cast<int>(runs.size()); }
  int FirstRow() const { return runs.front().row; }
  int LastRow() const { return runs.back().row; }
  Vec2 Top() const { return runs.front().Centre(); }
  Vec2 Bottom() const { return runs.back().Centre(); }
  int Area() const;
};

struct HandSilhouette {
  ImageView image;  ///< The reduced image; not owned.
  Image mask;
  std::array<std::optional<HandSpan>, kPoseImageSize.height> spans;
  EngineVector<HandGap> gaps;  ///< In the order of their first runs.
};

/// Finds the hand in an image of `kPoseImageSize` whose outer `border` columns are not to be looked at. Of
/// several grey thresholds it takes the one that opens the gaps widest. The silhouette is complete only when
/// it is accepted.
PoseVerdict SegmentReducedHand(ImageView image, int border, HandSilhouette& silhouette);

}  // namespace kel
