/*
 * Turns captures into pixels ready for spectral measurement: a centre crop, a scaled difference of
 * two images, and mirrored extensions. Both difference builders walk the two images pixel by pixel
 * and scale through `Stretch`, which divides by the window's width and so needs a window that is
 * not empty. Nothing is kept between calls, and a crop or window that cannot be used gives black
 * instead of an error.
 */
#include "checks/spectrum_patch.h"

#include <algorithm>

#include "base/numeric.h"
#include "imaging/grey_levels.h"

namespace kel {
namespace {

constexpr int kDarkestLit = 20;

bool BothLit(int a, int b) { return a >= kDarkestLit && b >= kDarkestLit; }

bool IsLarger(ImageView image, Size window) {
  return image.Width() > window.width && image.Height() > window.height;
}

bool Fits(ImageView image, Size window) {
  return image.Width() >= window.width && image.Height() >= window.height;
}

DifferenceWindow FindDifferenceWindow(ImageView a, ImageView b) {
  // Starts inverted, so a pair without a single pixel lit in both images leaves the window empty
  // and the caller returns black.
  DifferenceWindow window{.low = kMaxGrey, .high = 0};
  for (size_t i = 0; i < a.Pixels().size(); ++i) {
    if (!BothLit(a.Pixels()[i], b.Pixels()[i])) continue;
    const int difference = std::max(a.Pixels()[i] - b.Pixels()[i], 0);
    window = {std::min(window.low, difference), std::max(window.high, difference)};
  }
  return window;
}

uint8_t Stretch(int difference, DifferenceWindow window) {
  const double above = std::clamp(difference, window.low, window.high) - window.low;
  // The half rounds to the nearest grey: with the window −20 to 44, a difference of 0 gives 20 ×
  // 255 / 64 + 0.5 = 80.2, hence 80.
  return Truncate<uint8_t>(above * kMaxGrey / (window.high - window.low) + 0.5);
}

template <typename Combine>
ModuleImage CombineImages(ImageView a, ImageView b, Combine combine) {
  ModuleImage out(a.GetSize());
  std::ranges::transform(a.Pixels(), b.Pixels(), out.Pixels().begin(), combine);
  return out;
}

/// Where a position falls in a sequence of `length` that is continued by mirroring it again and again.
int Reflect(int position, int length) {
  // The edge pixel is repeated at each turn: a length of 3 maps positions 0 to 6 to 0, 1, 2, 2, 1,
  // 0, 0.
  const int phase = position % (2 * length);
  return phase < length ? phase : 2 * length - 1 - phase;
}

}  // namespace

ModuleImage ExtractCentrePatch(ImageView image, Size patch, bool quarterTurned) {
  if (!IsLarger(image, patch)) return ModuleImage(patch);
  if (!quarterTurned) return CropCentre(image, patch);

  const Size onItsSide{patch.height, patch.width};
  // Black too where the turned window does not fit, as it would reach outside the image.
  if (!Fits(image, onItsSide)) return ModuleImage(patch);
  const ModuleImage window = CropCentre(image, onItsSide);
  ModuleImage upright(patch);
  for (int y = 0; y < patch.height; ++y) {
    // The window's rightmost column becomes the top row, so its top right corner lands at the top
    // left.
    for (int x = 0; x < patch.width; ++x) upright(x, y) = window(patch.height - 1 - y, x);
  }
  return upright;
}

ModuleImage MakeDifferenceImage(ImageView a, ImageView b, DifferenceWindow window, DifferenceForm form) {
  constexpr int kAllPixelsHigh = 128;
  const bool allPixels = form == DifferenceForm::kAllPixels;
  if (window.low == 0 && window.high == 0) window = FindDifferenceWindow(a, b);
  // The fixed end can empty a window that was not: 130 to 200 becomes 130 to 128, which the next
  // line turns into black.
  if (allPixels && window.high > window.low) window.high = kAllPixelsHigh;
  if (window.high <= window.low) return ModuleImage(a.GetSize());
  return CombineImages(a, b, [=](int first, int second) {
    return allPixels || BothLit(first, second) ? Stretch(std::max(first - second, 0), window) : uint8_t{0};
  });
}

ModuleImage MakeShiftedDifferenceImage(ImageView a, ImageView b) {
  static constexpr DifferenceWindow kShifted{-20, 44};
  return CombineImages(a, b, [](int first, int second) {
    return BothLit(first, second) ? Stretch(first - second, kShifted) : uint8_t{0};
  });
}

void MirrorLowerHalf(MutableImageView patch) {
  // In an odd height the middle row stays: of 5 rows, 0 and 1 take rows 4 and 3.
  for (int y = 0; y < patch.Height() / 2; ++y) {
    std::ranges::copy(patch.Row(patch.Height() - 1 - y), patch.Row(y).begin());
  }
}

Plane<double, ModuleMemory> PadByMirroring(ImageView patch, Size size) {
  Plane<double, ModuleMemory> padded(size);
  for (int y = 0; y < size.height; ++y) {
    const auto row = patch.Row(Reflect(y, patch.Height()));
    for (int x = 0; x < size.width; ++x) padded(x, y) = row[Reflect(x, patch.Width())];
  }
  return padded;
}

}  // namespace kel
