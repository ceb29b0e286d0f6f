/*
 * Computes box means with a sliding window, so the work per sample does not grow with the radius.
 * Both public functions go through SlideWindow, which leaves out negative samples and positions
 * beyond the ends. The two-dimensional mean runs it along the rows and then along the columns,
 * with the row means kept as scaled integers in between.
 */
#include "capture/frame/masked_smoothing.h"

#include <algorithm>

namespace kel {
namespace {

constexpr SourceFile kFile{163};

constexpr int kMaxRadius = 7;
constexpr int kRowMeanUnit = 16;  // Row means are kept in sixteenths.

/// Calls emit(i, sum, count) with the samples of 0 or more within `radius` of each position i.
template <typename Sample, typename Emit>
void SlideWindow(int length, int radius, Sample sample, Emit emit) {
  int sum = 0;
  int count = 0;
  const auto include = [&](int i, int sign) {
    const int value = i >= 0 && i < length ? sample(i) : kMissing;
    // Skipped samples are skipped alike on entering and on leaving, which keeps the sum and the
    // count in step.
    if (value < 0) return;
    sum += sign * value;
    count += sign;
  };
  // Loads all but the last sample of the first window; the main loop adds that one before it
  // emits.
  for (int i = 0; i < radius; ++i) include(i, 1);
  for (int i = 0; i < length; ++i) {
    include(i + radius, 1);
    emit(i, sum, count);
    include(i - radius, -1);
  }
}

// Adding half the divisor rounds to nearest: 7 over 2 gives (7 + 1) / 2 = 4. Holds for sums of 0
// or more and a positive count.
int RoundedQuotient(int sum, int count) { return (sum + count / 2) / count; }

}  // namespace

std::optional<EngineVector<int>> SmoothMasked1D(std::span<const int> values, int radius) {
  const auto length = static_cast<int>(values.size());
  if (radius < 1 || length < radius) return std::nullopt;
  EngineVector<int> means(values.size());
  SlideWindow(
      length, radius, [&](int i) { return values[i]; },
      [&](int i, int sum, int count) { means[i] = count > 0 ? RoundedQuotient(sum, count) : kMissing; });
  return means;
}

std::optional<Image> SmoothMasked2D(ImageView image, ImageView mask, int radius, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (radius < 1 || radius > std::min({kMaxRadius, image.Width(), image.Height()}) ||
      mask.GetSize() != image.GetSize()) {
    return Fail(kFile, ErrorCode::kInvalidArgument, error);
  }
  Plane<int16_t> rowMeans(image.GetSize(), kMissing);
  for (int y = 0; y < image.Height(); ++y) {
    SlideWindow(
        image.Width(), radius, [&](int x) { return mask(x, y) != 0 ? image(x, y) : kMissing; },
        [&](int x, int sum, int count) {
          // At most 255 × 16 = 4080, which fits 16 bits. Rows without set pixels nearby stay
          // kMissing and drop out of the column pass.
          if (count > 0) rowMeans(x, y) = static_cast<int16_t>(RoundedQuotient(kRowMeanUnit * sum, count));
        });
  }
  Image smoothed(image.GetSize());
  for (int x = 0; x < image.Width(); ++x) {
    SlideWindow(
        image.Height(), radius, [&](int y) { return rowMeans(x, y); },
        [&](int y, int sum, int count) {
          // Row means of 1.5 and 2.5 arrive as 24 and 40, and 64 / 32 gives 2. Each row weighs the
          // same, however many of its pixels were set.
          if (count > 0) smoothed(x, y) = static_cast<uint8_t>(RoundedQuotient(sum, kRowMeanUnit * count));
        });
  }
  return smoothed;
}

}  // namespace kel
