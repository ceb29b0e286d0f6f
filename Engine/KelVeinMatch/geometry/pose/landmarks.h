// The landmarks of a hand's outline, with the fingers up. The near side is that of the thumb.
#pragma once

#include <array>

#include "base/small_matrix.h"
#include "geometry/pose/hand_pose.h"
#include "platform/allocators.h"

namespace kel {

/// Indexes the candidate lists, the points of the hand model and the landmarks of a `HandPoseResult`.
enum Landmark : int {
  kThumbBall = 0,          ///< On the near edge, between the thumb gap and the wrist.
  kThumbOuter = 1,         ///< Never sought in the image.
  kThumbInner = 2,         ///< Never sought in the image.
  kThumbGap = 3,           ///< The bottom of the main gap.
  kNearPalmEdge = 4,       ///< Between the index finger's base and the thumb gap.
  kIndexBase = 5,          ///< The near edge, level with the finger valleys.
  kFirstValleyCorner = 6,  ///< The valley of slot k has its left corner at this + 2k, its right one next.
  kLastValleyCorner = 11,
  kLittleBase = 12,  ///< The far edge, level with the finger valleys.
  kFarEdgeUpper = 13,
  kFarEdgeLower = 14,
  kWristFar = 15,
  kWristNear = 16,
};

inline constexpr int kLandmarkCount = kZelLandmarkCount;

/// For each landmark, the image points where it may be. A list may be empty.
using LandmarkCandidates = std::array<EngineVector<Vec2>, kLandmarkCount>;

}  // namespace kel
