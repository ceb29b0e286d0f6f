#include "capture/veins/thinning.h"

#include <algorithm>
#include <cstddef>

namespace kel {
namespace {

constexpr SourceFile kFile{90};

/// The states of a foreground pixel on its way to `kSkeletonPixel` or 0. All are odd.
constexpr uint8_t kUndecided = 1;
constexpr uint8_t kLeftOrRightBorder = 21;
constexpr uint8_t kUpperOrLowerBorder = 31;

constexpr int IsBackground(uint8_t pixel) { return ~pixel & 1; }

void ClearBorder(MutableImageView image) {
  std::ranges::fill(image.Row(0), 0);
  std::ranges::fill(image.Row(image.Height() - 1), 0);
  for (int y = 0; y < image.Height(); ++y) image.Row(y).front() = image.Row(y).back() = 0;
}

uint8_t Classify(const uint8_t* pixel, ptrdiff_t width) {
  if (IsBackground(pixel[-1])) return kLeftOrRightBorder;
  if (IsBackground(pixel[-width])) return kUpperOrLowerBorder;
  if (IsBackground(pixel[1])) return kLeftOrRightBorder;
  if (IsBackground(pixel[width])) return kUpperOrLowerBorder;
  return kUndecided;
}

/// A border pixel goes when it is no line end and its removal changes no connection, which is when its
/// crossing number is 1.
uint8_t Decide(const uint8_t* pixel, ptrdiff_t width) {
  const int n = IsBackground(pixel[-width]);
  const int s = IsBackground(pixel[width]);
  const int e = IsBackground(pixel[1]);
  const int w = IsBackground(pixel[-1]);
  const int ne = IsBackground(pixel[1 - width]);
  const int nw = IsBackground(pixel[-1 - width]);
  const int se = IsBackground(pixel[1 + width]);
  const int sw = IsBackground(pixel[-1 + width]);
  const int neighbours = 8 - (n + s + e + w + ne + nw + se + sw);
  const int crossings = n + s + e + w - s * se * e - s * sw * w - e * ne * n - w * nw * n;
  return neighbours > 1 && crossings == 1 ? 0 : kSkeletonPixel;
}

/// Peels one layer off the undecided pixels, given in raster order, and drops it from them. False when there
/// was none.
bool PeelBorder(EngineVector<uint8_t*>& undecided, ptrdiff_t width) {
  for (uint8_t* pixel : undecided) *pixel = Classify(pixel, width);
  for (uint8_t* pixel : undecided) {
    if (*pixel == kLeftOrRightBorder) *pixel = Decide(pixel, width);
  }
  for (auto pixel = undecided.rbegin(); pixel != undecided.rend(); ++pixel) {
    if (**pixel == kUpperOrLowerBorder) **pixel = Decide(*pixel, width);
  }
  return std::erase_if(undecided, [](const uint8_t* pixel) { return *pixel != kUndecided; }) > 0;
}

}  // namespace

Status ThinLines(MutableImageView image, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (image.Width() < 2 || image.Height() < 2) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  ClearBorder(image);

  EngineVector<uint8_t*> undecided;
  undecided.reserve(std::ranges::count(image.Pixels(), kUndecided));
  for (uint8_t& pixel : image.Pixels()) {
    if (pixel == kUndecided) undecided.push_back(&pixel);
  }
  while (PeelBorder(undecided, image.Width())) {
  }
  return kOk;
}

}  // namespace kel
