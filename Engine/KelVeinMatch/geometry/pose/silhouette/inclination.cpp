/*
 * Measures how far a hand mask leans and refuses it when it is turned too far or its valleys are
 * out of place. MeasureSilhouetteAngle reduces the mask to its border and follows that from row to
 * row, once as it stands and once on each of two copies turned by a quarter; the one with the most
 * steps gives the angle. CheckHandInclination then turns the landmarks by that angle and compares
 * their rows with that of the main gap.
 */
#include "geometry/pose/silhouette/inclination.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/numeric.h"
#include "geometry/grid_images.h"
#include "geometry/pose/hand_pose_context.h"
#include "geometry/profile_search.h"

namespace kel {
namespace {

constexpr int kWidth = kPoseImageSize.width;
constexpr int kHeight = kPoseImageSize.height;

/// The central square, which can be turned.
constexpr int kSquareLeft = (kWidth - kHeight) / 2;
constexpr int kSquareRight = kSquareLeft + kHeight - 1;

// The left and right windows share no column. They must stay clear of the image's edge, since
// ScanBorder reads one column to either side and one row below without a check.
constexpr GridWindow kLeftScan{.left = 21, .top = 15, .right = 79, .bottom = 79};
constexpr GridWindow kRightScan{.left = 80, .top = 15, .right = 138, .bottom = 79};
constexpr GridWindow kClockwiseRightScan{.left = 80, .top = 10, .right = 138, .bottom = 79};

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr int kRefusedDegrees = 45;
constexpr int kUprightBelowDegrees = 16;
constexpr int kFarValleyClearance = 5;  // Rows.
constexpr double kValleySpreadWeight = 1.7;
constexpr int kFirstFarCorner = kLastValleyCorner - 1;

/// How many border pixels go on into the next row, and the angle of their mean step.
struct BorderSlope {
  int steps = 0;
  double angle = 0;
};

Image MarkBorder(ImageView mask) {
  const auto isSet = [&](int x, int y) { return mask.Contains(x, y) && mask(x, y) != 0; };
  Image border(kPoseImageSize);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Neighbours outside the image count as background, so a hand cut off by the image's side
      // has a border there as well.
      if (isSet(x, y) && !(isSet(x - 1, y) && isSet(x + 1, y) && isSet(x, y - 1) && isSet(x, y + 1))) {
        border(x, y) = 1;
      }
    }
  }
  return border;
}

/// A pixel that has no border below it steps `outwards` (−1 or 1) rather than inwards.
BorderSlope ScanBorder(ImageView border, const GridWindow& scan, int outwards) {
  int steps = 0;
  int drift = 0;
  for (int y = scan.top; y <= scan.bottom; ++y) {
    for (int x = scan.left; x <= scan.right; ++x) {
      if (border(x, y) == 0) continue;
      // The first hit ends the search, so a pixel counts once at most. The left and right scans
      // prefer opposite directions, so that for a symmetric hand the preference cancels out in the
      // mean.
      for (const int step : {0, outwards, -outwards}) {
        if (border(x + step, y + 1) == 0) continue;
        ++steps;
        drift += step;
        break;
      }
    }
  }
  // A drift of 10 over 40 steps is 0.25 columns per row, about 0.245 radians or 14°. A positive
  // angle means that the border runs to the right on its way down.
  return {steps, steps > 0 ? std::atan(static_cast<double>(drift) / steps) : 0};
}

BorderSlope MeasureSlope(ImageView border, const GridWindow& rightScan) {
  const BorderSlope left = ScanBorder(border, kLeftScan, -1);
  const BorderSlope right = ScanBorder(border, rightScan, 1);
  // Both sides weigh the same whatever their step counts; one without steps adds 0 and so halves
  // the other's angle.
  return {left.steps + right.steps, (left.angle + right.angle) / 2};
}

/// The truncated row of a landmark's first candidate after a turn about the image's origin. A point that the
/// turn carries beyond the top or the left of the image counts as missing, as does a missing one.
std::optional<int> TurnedRow(const EngineVector<Vec2>& candidates, double angle) {
  if (candidates.empty()) return std::nullopt;
  const int x = Truncate(candidates.front().x);
  const int y = Truncate(candidates.front().y);
  if (x < 0 || y < 0) return std::nullopt;
  // A positive angle turns clockwise on screen, which sets fingers that lean to the left upright.
  const int turnedX = Truncate(x * std::cos(angle) - y * std::sin(angle));
  const int turnedY = Truncate(y * std::cos(angle) + x * std::sin(angle));
  if (turnedX < 0 || turnedY < 0) return std::nullopt;
  return turnedY;
}

bool AreValleysInPlace(const LandmarkCandidates& candidates, double angle) {
  const auto gapRow = TurnedRow(candidates[kThumbGap], angle);
  if (!gapRow) return true;
  const auto farLeft = TurnedRow(candidates[kFirstFarCorner], angle);
  const auto farRight = TurnedRow(candidates[kLastValleyCorner], angle);
  if (farLeft && farRight && std::max(*farLeft, *farRight) + kFarValleyClearance >= *gapRow) return false;

  int top = std::numeric_limits<int>::max();
  int bottom = std::numeric_limits<int>::min();
  for (int corner = kFirstValleyCorner; corner < kFirstFarCorner; ++corner) {
    if (const auto row = TurnedRow(candidates[corner], angle)) UpdateMinMax(*row, top, bottom);
  }
  if (top > bottom) return true;
  // Valleys from row 30 to row 40 have a weighted spread of 17, so a gap in row 60 passes and one
  // in row 56 does not.
  return bottom < *gapRow && (bottom - top) * kValleySpreadWeight <= *gapRow - bottom;
}

// Looks at the rows as found, not as turned; a missing landmark counts as high.
bool LiesInUpperHalf(const LandmarkCandidates& candidates) {
  constexpr int kMiddleRow = kHeight / 2;
  const auto isHigh = [](const EngineVector<Vec2>& points) {
    return points.empty() || points.front().y < kMiddleRow;
  };
  return isHigh(candidates[kThumbGap]) &&
         std::all_of(&candidates[kFirstValleyCorner], &candidates[kLastValleyCorner + 1], isHigh);
}

}  // namespace

double MeasureSilhouetteAngle(ImageView mask) {
  // Steps from row to row see no more than 45°, so a hand that lies across is measured on a turned copy.
  const Image border = MarkBorder(mask);
  Image clockwise(kPoseImageSize);
  Image anticlockwise(kPoseImageSize);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = kSquareLeft; x <= kSquareRight; ++x) {
      // The clockwise copy brings the square's left column to the top, so fingers that point left
      // stand upright in it. The other copy does the same for fingers that point right.
      clockwise(kSquareRight - y, x - kSquareLeft) = border(x, y);
      anticlockwise(y + kSquareLeft, kSquareRight - x) = border(x, y);
    }
  }
  const BorderSlope upright = MeasureSlope(border, kRightScan);
  const BorderSlope leftwards = MeasureSlope(clockwise, kClockwiseRightScan);
  const BorderSlope rightwards = MeasureSlope(anticlockwise, kRightScan);
  if (upright.steps >= std::max(leftwards.steps, rightwards.steps)) return upright.angle;
  // Adds the quarter turn back: 0.1 on the clockwise copy becomes 1.67 radians, about 96°. On a
  // tie that copy wins.
  return leftwards.steps < rightwards.steps ? rightwards.angle - kPi / 2 : leftwards.angle + kPi / 2;
}

PoseVerdict CheckHandInclination(ImageView mask, const LandmarkCandidates& candidates, HandClass handClass) {
  const double angle = MeasureSilhouetteAngle(mask);
  const int degrees = std::abs(Truncate(angle * kDegreesPerRadian));
  if (degrees < kRefusedDegrees && AreValleysInPlace(candidates, angle)) return PoseVerdict::kAccepted;
  // Below 16° the test above can only have failed on the valleys, not on the angle.
  const bool onlyHigh =
      handClass != HandClass::kLongCrease && degrees < kUprightBelowDegrees && LiesInUpperHalf(candidates);
  return onlyHigh ? PoseVerdict::kInclinedAndHigh : PoseVerdict::kInclined;
}

}  // namespace kel
