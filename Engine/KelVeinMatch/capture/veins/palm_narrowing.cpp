/*
 * Thresholds the reduced image, looks for gaps inside the upper half of the ellipse, and then
 * opens the cleaned hand with a disk sized from the minor axis. A test that does not hold ends in
 * `kNothing`, while a failed cleaning ends in `kFailed`. The shares are all taken over the upper
 * 60 rows, which come first in the pixel order.
 */
#include "capture/veins/palm_narrowing.h"

#include <algorithm>
#include <optional>

#include "base/numeric.h"
#include "capture/frame/hand_mask.h"
#include "imaging/disk_morphology.h"
#include "imaging/morphology.h"
#include "imaging/threshold.h"

namespace kel {
namespace {

constexpr SourceFile kFile{56};

constexpr Size kReducedSize{160, 120};
constexpr Size kUpperHalf{kReducedSize.width, kReducedSize.height / 2};
constexpr int kHandLevel = 60;

constexpr double kLeastElongation = 1.28;
constexpr double kCentralSquaredRadius = 0.5;  // In ellipse coordinates.
constexpr double kLargestGapShare = 0.33;      // Of the ellipse's upper part.
constexpr double kDiskRadiusPerMinorAxis = 0.7;
constexpr double kLargestKeptShare = 0.71;  // Of the hand's upper part; above it, narrowing gains too little.
constexpr int kMarginPasses = 2;

int CountUpperHalf(ImageView mask) {
  return static_cast<int>(std::ranges::count(mask.Pixels().first(kUpperHalf.Area()), kMaskSet));
}

/// Whether the upper half of the ellipse has gaps, as between fingers, that reach well into it.
bool HasFingerGaps(ImageView hand, const PalmEllipse& ellipse) {
  const EllipseFrame frame(ellipse);
  int inside = 0;
  int gaps = 0;
  bool centralGap = false;
  for (int y = 0; y < kUpperHalf.height; ++y) {
    for (int x = 0; x < kUpperHalf.width; ++x) {
      const auto [u, v] = frame.OfPixel(x, y);
      const double squaredRadius = u * u + v * v;
      // Written as a negation so that a NaN radius is skipped too.
      if (!(squaredRadius <= 1)) continue;
      ++inside;
      if (hand(x, y) != 0) continue;
      ++gaps;
      centralGap |= squaredRadius <= kCentralSquaredRadius;
    }
  }
  // A central gap implies at least one pixel inside, so the division never sees zero.
  return centralGap && static_cast<double>(gaps) / inside <= kLargestGapShare;
}

std::optional<Image> OpenWithDisk(ImageView hand, int radius) {
  const auto disk = MakeDisk(radius);
  if (!disk) return std::nullopt;
  const auto centres = MorphDiskRows(hand, 2 * radius + 1, kReducedSize.width / 2, kReducedSize.height / 2);
  if (!centres) return std::nullopt;
  return MorphDisk(hand, *disk, *centres);
}

}  // namespace

Outcome<Image> BuildPalmRegionMask(ImageView reducedDifference, const PalmEllipse& ellipse,
                                   ErrorRecord& error) {
  if (reducedDifference.GetSize() != kReducedSize) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  // Also turns away NaN axes, and tests `b` before dividing by it.
  if (!(ellipse.a > 0 && ellipse.b > 0 && ellipse.a / ellipse.b >= kLeastElongation)) return kNothing;

  Image hand = ThresholdImage(reducedDifference, kHandLevel);
  const int upperHand = CountUpperHalf(hand);
  // Both the count and the gap test use the hand as thresholded, so they must precede the
  // cleaning.
  if (upperHand == 0 || !HasFingerGaps(hand, ellipse)) return kNothing;
  if (!CleanHandMask(hand, error)) return kFailed;

  // With b = 25 the radius is 17.5 cut to 17, a disk 35 pixels wide.
  const auto palm = OpenWithDisk(hand, Truncate(kDiskRadiusPerMinorAxis * ellipse.b));
  const int upperPalm = palm ? CountUpperHalf(*palm) : 0;
  // A failed opening counts as 0 and ends here, so `palm` holds a mask below. Keeping 3000 of 4000
  // pixels is 0.75, too much to be worth narrowing.
  if (upperPalm == 0 || static_cast<double>(upperPalm) / upperHand > kLargestKeptShare) return kNothing;

  Image region = DilateMask(*palm, kMarginPasses);
  std::ranges::fill(region.Pixels().subspan(kUpperHalf.Area()), kMaskSet);
  return region;
}

}  // namespace kel
