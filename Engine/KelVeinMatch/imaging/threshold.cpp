#include "imaging/threshold.h"

#include <algorithm>
#include <cassert>

#include "imaging/grey_levels.h"

namespace kel {
namespace {

template <typename Predicate>
Image MaskWhere(ImageView image, Predicate passes) {
  Image mask(image.GetSize());
  std::ranges::transform(image.Pixels(), mask.Pixels().begin(),
                         [passes](uint8_t value) -> uint8_t { return passes(value) ? kMaskSet : 0; });
  return mask;
}

/// The mask of the pixels at or above `level`, or below it. Comparing the bytes themselves lets the compiler
/// take sixteen pixels at a time.
Image MaskByLevel(ImageView image, int level, bool below) {
  if (level <= 0) return Image(image.GetSize(), below ? uint8_t{0} : kMaskSet);
  if (level > kMaxGrey) return Image(image.GetSize(), below ? kMaskSet : uint8_t{0});
  const auto byteLevel = static_cast<uint8_t>(level);
  if (below) return MaskWhere(image, [byteLevel](uint8_t value) { return value < byteLevel; });
  return MaskWhere(image, [byteLevel](uint8_t value) { return value >= byteLevel; });
}

}  // namespace

Image SelectPixels(ImageView image, LevelTest test) {
  const int level = test.level;
  switch (test.comparison) {
    case Comparison::kBelow:
      return MaskByLevel(image, level, true);
    case Comparison::kEqual:
      return MaskWhere(image, [level](int value) { return value == level; });
    case Comparison::kDifferent:
      return MaskWhere(image, [level](int value) { return value != level; });
    case Comparison::kAtLeast:
      break;
  }
  return ThresholdImage(image, level);
}

Image ThresholdImage(ImageView image, int threshold) { return MaskByLevel(image, threshold, false); }

Image ThresholdImageMasked(ImageView image, ImageView mask, int threshold) {
  Image result = ThresholdImage(image, threshold);
  ClearOutsideMask(result, mask);
  return result;
}

void ClearOutsideMask(MutableImageView image, ImageView mask) {
  assert(image.GetSize() == mask.GetSize());
  std::ranges::transform(image.Pixels(), mask.Pixels(), image.Pixels().begin(),
                         [](uint8_t value, uint8_t set) -> uint8_t { return set != 0 ? value : 0; });
}

int CountSetPixels(ImageView mask) {
  return static_cast<int>(std::ranges::count_if(mask.Pixels(), [](uint8_t pixel) { return pixel != 0; }));
}

}  // namespace kel
