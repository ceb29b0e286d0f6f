/*
 * Shaves the dark border off a hand mask by walking inwards from both ends of each row and column.
 * The image is first averaged inside the mask. Each TrimSide call then finds where the fringe ends
 * on every line, smooths those ends across neighbouring lines and clears the mask up to them. All
 * four walks read one untouched copy of the mask, so their order does not affect the result.
 */
#include "capture/frame/edge_trim.h"

#include <algorithm>

#include "capture/frame/masked_smoothing.h"
#include "imaging/threshold.h"

namespace kel {
namespace {

constexpr SourceFile kFile{166};

// Must not fall below kDepthSmoothingRadius: SmoothMasked1D refuses fewer lines than its radius,
// and TrimSide would then fail.
constexpr int kMinSide = 12;
constexpr int kImageSmoothingRadius = 5;
constexpr int kDepthSmoothingRadius = 12;

/// The rows or the columns of a plane, walked from one of their ends.
struct Walk {
  bool alongRows;
  int step;  ///< 1 from the first pixel, -1 from the last.

  int Lines(Size size) const { return alongRows ? size.height : size.width; }
  int Length(Size size) const { return alongRows ? size.width : size.height; }

  template <typename T>
  T& At(PlaneView<T> plane, int line, int position) const {
    return alongRows ? plane(position, line) : plane(line, position);
  }
};

/// False when there are too few lines to smooth the depths over.
bool TrimSide(Walk walk, ImageView smoothed, ImageView mask, const EdgeTrimParams& params,
              MutableImageView trimmed) {
  const int lines = walk.Lines(mask.GetSize());
  const int length = walk.Length(mask.GetSize());
  const auto onLine = [length](int position) { return position >= 0 && position < length; };

  // An end is the start plus the fringe's depth, whichever way the walk goes.
  EngineVector<int> starts(lines, kMissing);
  EngineVector<int> ends(lines, kMissing);
  for (int line = 0; line < lines; ++line) {
    int position = walk.step > 0 ? 0 : length - 1;
    while (onLine(position) && walk.At(mask, line, position) == 0) position += walk.step;
    // A line without mask pixels keeps kMissing and so has no influence on the smoothed ends of
    // its neighbours.
    if (!onLine(position)) continue;
    starts[line] = position;
    int depth = 0;
    for (; depth < params.depth && onLine(position); ++depth, position += walk.step) {
      // Unset pixels do not end the fringe, so a small gap in the mask is crossed and counts
      // towards the depth.
      if (walk.At(mask, line, position) != 0 && walk.At(smoothed, line, position) >= params.threshold) break;
    }
    // A backward walk that starts at 90 and goes 5 deep stores 95, not 85. Subtracting the start
    // below gives a step count in either direction.
    ends[line] = starts[line] + depth;
  }

  const auto smoothEnds = SmoothMasked1D(ends, kDepthSmoothingRadius);
  if (!smoothEnds) return false;
  for (int line = 0; line < lines; ++line) {
    int position = starts[line];
    // The count is negative where the neighbours' fringes end before this line starts, and nothing
    // is cleared. An empty line starts at -1, which onLine rejects.
    for (int count = (*smoothEnds)[line] - position; count > 0 && onLine(position); --count) {
      walk.At(trimmed, line, position) = 0;
      position += walk.step;
    }
  }
  return true;
}

}  // namespace

std::optional<int> TrimMaskEdges(ImageView image, MutableImageView mask, const EdgeTrimParams& params,
                                 ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (std::min(image.Width(), image.Height()) < kMinSide || mask.GetSize() != image.GetSize()) {
    return kFailed;
  }
  const auto smoothed = SmoothMasked2D(image, mask, kImageSmoothingRadius, error);
  if (!smoothed) return kFailed;
  const Image untrimmed{ImageView(mask)};
  for (const Walk walk : {Walk{true, 1}, Walk{true, -1}, Walk{false, 1}, Walk{false, -1}}) {
    if (!TrimSide(walk, *smoothed, untrimmed, params, mask)) return kFailed;
  }
  return CountSetPixels(mask);
}

}  // namespace kel
