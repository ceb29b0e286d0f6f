// The landmarks of a hand's outline, which the detector calls parts. Seen with the fingers up and the thumb
// on the left, they run clockwise:
//
//              3 4   5 6   7 8
//          2                     9
//          16
//          1                     10
//       0                        11
//          13                  12
//            14              15
#pragma once

#include <array>
#include <optional>

#include "base/plane.h"

namespace kel {

enum HandPart : int {
  kThumbBase = 0,
  kThumbGapBottom = 1,
  kIndexEdge = 2,
  kFirstGapNear = 3,  ///< Each gap between two fingers has a near flank, the thumb's side, and a far one.
  kFirstGapFar = 4,
  kMiddleGapNear = 5,
  kMiddleGapFar = 6,
  kLastGapNear = 7,
  kLastGapFar = 8,
  kLittleEdge = 9,
  kFarSideUpper = 10,
  kFarSideLower = 11,
  kFarHeel = 12,
  kNearHeel = 13,
  kNearWrist = 14,
  kFarWrist = 15,
  kNearEdge = 16,
};

/// A model has the first 14 parts, or all.
inline constexpr int kBasicPartCount = 14;
inline constexpr int kMaxPartCount = 17;

constexpr bool IsGapFlank(int part) { return part >= kFirstGapNear && part <= kLastGapFar; }

/// The two mirror images of a hand.
enum class ThumbSide { kLeft = 0, kRight = 1 };
inline constexpr std::array kThumbSides{ThumbSide::kLeft, ThumbSide::kRight};

/// How far apart the flanks of a gap are.
enum class FingerSpacing { kApart = 0, kTouching = 1, kClose = 2 };
inline constexpr std::array kFingerSpacings{FingerSpacing::kApart, FingerSpacing::kTouching,
                                            FingerSpacing::kClose};

/// A model's shapes are three postures in each of the three spacings.
inline constexpr int kPostureCount = 3;
inline constexpr int kShapeCount = 9;

constexpr FingerSpacing SpacingOf(int shape) { return static_cast<FingerSpacing>(shape / kPostureCount); }

/// The shape with the posture of `shape` and another spacing.
constexpr int WithSpacing(int shape, FingerSpacing spacing) {
  return shape % kPostureCount + kPostureCount * static_cast<int>(spacing);
}

/// A cell for each part that has one.
using PartPositions = std::array<std::optional<PixelPosition>, kMaxPartCount>;

/// A part as it was found. Both responses are 1 for a perfect likeness.
struct FoundPart {
  PixelPosition cell;  ///< On the search grid.
  FingerSpacing spacing = FingerSpacing::kApart;
  double primary = 0;    ///< The secondary response times those of the parts next to it.
  double secondary = 0;  ///< How much the cell resembles the part.
};

using FoundParts = std::array<std::optional<FoundPart>, kMaxPartCount>;

/// Cells of the fine grid, on which the detector reports, to one cell of the search grid along each axis.
inline constexpr int kFineCellsPerCell = 2;

}  // namespace kel
