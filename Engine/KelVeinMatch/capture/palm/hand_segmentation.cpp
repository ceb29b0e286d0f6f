/*
 * Halves the reduced image, marks the hand in it and returns that mask twice at the reduced size,
 * once eroded and once dilated. With a difference image the mask comes from a scaled Otsu
 * threshold; without one, `SplitHandBands` makes it, with `CalcHandThreshold` supplying its floor
 * level. Thresholding, cleaning and morphology all run at half size, and only `Enlarge` goes back
 * up.
 */
#include "capture/palm/hand_segmentation.h"

#include <algorithm>

#include "base/numeric.h"
#include "capture/frame/hand_mask.h"
#include "capture/palm/hand_bands.h"
#include "imaging/histogram.h"
#include "imaging/morphology.h"
#include "imaging/resize.h"
#include "imaging/threshold.h"

namespace kel {
namespace {

/// Of Otsu's threshold: the hand's dim rim is to stay in.
constexpr double kDifferenceThresholdFactor = 0.8;

/// The share of the image centre at or above its bright level.
constexpr double kBrightShare = 0.06;

constexpr int kErosionPasses = 1;
constexpr int kDilationPasses = 2;

Image Halve(ImageView image, ImageView mask) {
  if (mask.Empty()) return DecimateImage(image, kHalfFactor, kHalfFactor);
  return DecimateImageMasked(image, mask, kHalfFactor, kHalfFactor);
}

// `cap` limits the level and also stands in for Otsu's when no pixel counts. With a cap of 30, an
// Otsu level of 50 gives 40, cut to 30; without pixels the level is 30 · 0.8 = 24.
Image ThresholdDifference(ImageView difference, ImageView mask, int cap) {
  const int level =
      std::min(Round(CalcOtsuThreshold(difference, mask, cap) * kDifferenceThresholdFactor), cap);
  return mask.Empty() ? ThresholdImage(difference, level) : ThresholdImageMasked(difference, mask, level);
}

// An enlarged half pixel can reach over the finer edge of the outside mask, so that mask is
// applied again at its own size.
Image Enlarge(ImageView halfMask, const PalmImages& images) {
  Image mask = UpscaleMask(halfMask, kHalfFactor, images.image.GetSize());
  if (!images.outsideMask.Empty()) ClearOutsideMask(mask, images.outsideMask);
  return mask;
}

}  // namespace

int CalcOtsuThreshold(ImageView image, ImageView mask, int fallback) {
  const Histogram counts = CalcMaskedHistogram(image, mask);
  double pixels = 0;
  double sum = 0;
  for (int level = 0; level < kGreyLevels; ++level) {
    pixels += counts[level];
    sum += static_cast<double>(level) * counts[level];
  }
  if (pixels == 0) return fallback;

  // An empty class scores 0 instead of dividing by zero.
  const auto spread = [mean = sum / pixels](double classPixels, double classSum) {
    return classPixels > 0 ? classPixels * Square(classSum / classPixels - mean) : 0;
  };
  int best = 0;
  // Below any score, so that level 0 is taken even at 0, as in an image of a single grey. Ties
  // keep the lowest level: with only greys 10 and 200, levels 10 to 199 score alike and 10 is
  // returned.
  double bestScore = -1;
  double darkPixels = 0;
  double darkSum = 0;
  for (int level = 0; level < kGreyLevels - 1; ++level) {
    darkPixels += counts[level];
    darkSum += static_cast<double>(level) * counts[level];
    const double score = spread(pixels - darkPixels, sum - darkSum) + spread(darkPixels, darkSum);
    if (score > bestScore) {
      bestScore = score;
      best = level;
    }
  }
  return best;
}

// With a cap of 60 the result stays within 50 to 60: a bright level of 165 gives 55, 120 gives 40
// and is raised to 50, 240 gives 80 and is lowered to 60.
int CalcHandThreshold(ImageView image, ImageView mask, int cap) {
  Histogram counts = CalcMaskedRectHistogram(image, mask, CentralHalf(image.GetSize()));
  CalcUpperCumulative(counts);
  // A third of the bright level, kept between five sixths of the cap and the cap.
  const int level = FindUpperShareLevel(counts, kBrightShare) / 3;
  const auto lowest = static_cast<int>(int64_t{cap} * 5 / 6);
  return level < lowest ? lowest : std::min(level, cap);
}

std::optional<SegmentedHand> SegmentHand(const PalmImages& images, const CaptureParams& params,
                                         ErrorRecord& error) {
  const Image halfOutside = Halve(images.outsideMask, {});
  Image halfImage = Halve(images.image, images.outsideMask);

  std::optional<Image> hand;
  if (images.difference.Empty()) {
    const int floorLevel = CalcHandThreshold(halfImage, halfOutside, params.foregroundThreshold);
    hand = SplitHandBands(halfImage, halfOutside, floorLevel, error);
  } else {
    hand = ThresholdDifference(Halve(images.difference, images.outsideMask), halfOutside,
                               params.differenceThreshold);
  }
  // Only `SplitHandBands` can leave `hand` empty, so this test has to come before the mask is
  // read.
  if (!hand || !CleanHandMask(*hand, error)) return kFailed;

  return SegmentedHand{std::move(halfImage), Enlarge(ErodeMask(*hand, kErosionPasses), images),
                       Enlarge(DilateMask(*hand, kDilationPasses), images)};
}

}  // namespace kel
