// The measure counts the pixels of a small disc that resemble its centre: nearly all do on a smooth surface,
// about half on an edge, and fewer still on a thin line.
#include "imaging/texture_map.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <span>
#include <utility>

#include "imaging/histogram.h"

namespace kel {
namespace {

constexpr int kDiscRadius = 3;
constexpr int kDiscPixels = 37;

/// The largest dx of the disc's rows, from the top.
constexpr std::array<int, 2 * kDiscRadius + 1> kDiscHalfWidths{1, 2, 3, 3, 3, 2, 1};

/// A disc with this many similar pixels has no texture.
constexpr int kSmoothCount = 25;

constexpr int kLowestNoiseLevel = 7;
constexpr int kNoiseBins = 16;
constexpr int kSampleStride = 7;

uint8_t AbsoluteDifference(uint8_t a, uint8_t b) {
  return static_cast<uint8_t>(std::max(a, b) - std::min(a, b));
}

/// Sixteen pixels side by side, which the compiler keeps in one vector register.
using PixelBlock = uint8_t __attribute__((vector_size(16)));
constexpr int kBlockPixels = sizeof(PixelBlock);

PixelBlock LoadBlock(std::span<const uint8_t> pixels, size_t at) {
  PixelBlock block;
  std::memcpy(&block, &pixels[at], sizeof block);
  return block;
}

/// For each column offset of the disc, the lanes of a block whose pixel at that offset lies in the image.
using LaneMasks = std::array<PixelBlock, 2 * kDiscRadius + 1>;

/// The image with `kDiscRadius` columns of padding on either side, so that the discs of every block of
/// sixteen columns, and eight columns around every pixel, can be read whole. Blocks at the left and right end
/// leave out the padding by their masks.
class PaddedImage {
 public:
  explicit PaddedImage(ImageView image)
      : width_(image.Width() + 2 * kDiscRadius), pixels_(static_cast<size_t>(width_) * image.Height()) {
    for (int y = 0; y < image.Height(); ++y) {
      std::ranges::copy(image.Row(y), pixels_.begin() + Offset(0, y));
    }
    for (int dx = -kDiscRadius; dx <= kDiscRadius; ++dx) {
      for (int lane = 0; lane < kBlockPixels; ++lane) {
        leftMasks_[dx + kDiscRadius][lane] = lane + dx >= 0 ? UINT8_MAX : 0;
        rightMasks_[dx + kDiscRadius][lane] = lane + dx < kBlockPixels ? UINT8_MAX : 0;
      }
    }
  }

  /// The similar-pixel counts of the discs around columns x to x + 15 of row y, whose disc rows all lie in
  /// the image. `masks` leaves out the pixels beyond the image's sides, if any.
  template <bool kMasked>
  PixelBlock CountSimilar(int x, int y, PixelBlock tolerances, const LaneMasks& masks) const {
    const PixelBlock centres = LoadBlock(pixels_, Offset(x, y));
    PixelBlock counts{};
    [&]<int... kRow>(std::integer_sequence<int, kRow...>) {
      (AddSimilarOfRow<kRow - kDiscRadius, kMasked>(x, y, centres, tolerances, masks, counts), ...);
    }(std::make_integer_sequence<int, 2 * kDiscRadius + 1>{});
    return counts;
  }

  /// The first noise bin whose tolerance makes the disc around (x, y), which lies in the image, smooth.
  int FindNoiseBin(int x, int y) const;

  const LaneMasks& LeftMasks() const { return leftMasks_; }
  const LaneMasks& RightMasks() const { return rightMasks_; }

 private:
  /// Where pixel (x, y) of the image lies.
  size_t Offset(int x, int y) const { return static_cast<size_t>(y) * width_ + x + kDiscRadius; }

  template <int kDy, bool kMasked>
  void AddSimilarOfRow(int x, int y, PixelBlock centres, PixelBlock tolerances, const LaneMasks& masks,
                       PixelBlock& counts) const {
    constexpr int kHalfWidth = kDiscHalfWidths[kDy + kDiscRadius];
    const size_t start = Offset(x - kHalfWidth, y + kDy);
    [&]<int... kColumn>(std::integer_sequence<int, kColumn...>) {
      const auto add = [&](int column) {
        const PixelBlock others = LoadBlock(pixels_, start + column);
        const PixelBlock larger = others > centres ? others : centres;
        const PixelBlock smaller = others < centres ? others : centres;
        const PixelBlock difference = larger - smaller;
        // A true comparison gives all bits set, that is -1.
        auto similar =
            reinterpret_cast<PixelBlock>((difference < tolerances ? difference : tolerances) == difference);
        if constexpr (kMasked) similar &= masks[column - kHalfWidth + kDiscRadius];
        counts -= similar;
      };
      (add(kColumn), ...);
    }(std::make_integer_sequence<int, 2 * kHalfWidth + 1>{});
  }

  int width_;
  EngineVector<uint8_t> pixels_;
  LaneMasks leftMasks_;
  LaneMasks rightMasks_;
};

/// The disc's rows lie in eight-byte slots, two to a block, from column x - 3 on. The lanes outside the disc
/// are all bits set, a difference above every tolerance.
constexpr int kSlotBytes = 8;
constexpr std::array<uint8_t, 4 * kBlockPixels> kOutsideDisc = [] {
  std::array<uint8_t, 4 * kBlockPixels> outside{};
  for (int slot = 0; slot < 4 * kBlockPixels / kSlotBytes; ++slot) {
    const int halfWidth = slot < 2 * kDiscRadius + 1 ? kDiscHalfWidths[slot] : -1;
    for (int column = 0; column < kSlotBytes; ++column) {
      const int dx = column - kDiscRadius;
      outside[slot * kSlotBytes + column] = -halfWidth <= dx && dx <= halfWidth ? 0 : UINT8_MAX;
    }
  }
  return outside;
}();

int PaddedImage::FindNoiseBin(int x, int y) const {
  constexpr int kToleranceOfFirstBin = 8;
  std::array<uint8_t, sizeof kOutsideDisc> square{};
  for (int dy = -kDiscRadius; dy <= kDiscRadius; ++dy) {
    std::memcpy(&square[(dy + kDiscRadius) * kSlotBytes], &pixels_[Offset(x - kDiscRadius, y + dy)],
                kSlotBytes);
  }
  const uint8_t centre = pixels_[Offset(x, y)];
  std::array<PixelBlock, sizeof kOutsideDisc / kBlockPixels> differences;
  for (size_t i = 0; i < differences.size(); ++i) {
    const PixelBlock others = LoadBlock(square, i * sizeof(PixelBlock));
    const PixelBlock larger = others > centre ? others : centre;
    const PixelBlock smaller = others < centre ? others : centre;
    differences[i] = (larger - smaller) | LoadBlock(kOutsideDisc, i * sizeof(PixelBlock));
  }
  const auto similar = [&](int tolerance) {
    PixelBlock counts{};
    for (const PixelBlock difference : differences) {
      counts -= reinterpret_cast<PixelBlock>(difference <= static_cast<uint8_t>(tolerance));
    }
    // At most 37 in all, so that no byte of the sums carries into the next.
    std::array<uint64_t, 2> halves;
    std::memcpy(halves.data(), &counts, sizeof counts);
    constexpr uint64_t kByteSums = 0x0101010101010101;
    return static_cast<int>(((halves[0] + halves[1]) * kByteSums) >> 56);
  };
  // The count of similar pixels grows with the tolerance: bisect for the first bin that reaches the smooth
  // count, bin 15 standing for "none of the bins before".
  int low = 0;
  int high = kNoiseBins - 1;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (similar(kToleranceOfFirstBin + middle) >= kSmoothCount) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

/// The tolerance that leaves about `share` of the box textured. The discs of its pixels lie in the image.
int CalcNoiseLevel(const PaddedImage& image, ImageView mask, Box box, double share) {
  std::array<uint32_t, kNoiseBins> bins{};
  if (box.width > 0) {
    int column = 0;  // The stride runs on from row to row.
    for (int y = box.y; y < box.y + box.height; ++y, column -= box.width) {
      for (; column < box.width; column += kSampleStride) {
        if (mask(box.x + column, y) != 0) ++bins[image.FindNoiseBin(box.x + column, y)];
      }
    }
  }
  CalcUpperCumulative(bins);
  return kLowestNoiseLevel + FindUpperShareLevel(bins, share);
}

struct NoiseLevels {
  int topLeft;
  int topRight;
  int bottomLeft;
  int bottomRight;
};

NoiseLevels CalcQuadrantNoiseLevels(ImageView image, const PaddedImage& padded, ImageView mask,
                                    double share) {
  const auto level = [&](int x0, int y0, int x1, int y1) {
    return CalcNoiseLevel(padded, mask, {x0, y0, x1 - x0, y1 - y0}, share);
  };
  const int middleX = image.Width() / 2;
  const int middleY = image.Height() / 2;
  const int right = image.Width() - kDiscRadius;
  const int bottom = image.Height() - kDiscRadius;
  return {level(kDiscRadius, kDiscRadius, middleX, middleY), level(middleX, kDiscRadius, right, middleY),
          level(kDiscRadius, middleY, middleX, bottom), level(middleX, middleY, right, bottom)};
}

/// The noise levels along row `y`: bilinear between the quadrants' centres and constant beyond them.
void InterpolateTolerances(const NoiseLevels& levels, Size size, int y, std::span<uint8_t> tolerances) {
  const int firstX = size.width / 4;
  const int firstY = size.height / 4;
  const int spanX = 3 * size.width / 4 - firstX;
  const int spanY = 3 * size.height / 4 - firstY;
  const int fy = std::clamp(y - firstY, 0, spanY);
  const int left = levels.topLeft * (spanY - fy) + levels.bottomLeft * fy;
  const int right = levels.topRight * (spanY - fy) + levels.bottomRight * fy;
  // The level at fx is (left · (spanX - fx) + right · fx) / (spanX · spanY), never negative. Its quotient and
  // remainder are carried from one column to the next rather than divided afresh.
  const int divisor = spanX * spanY;
  const int step = right - left;
  int quotient = left * spanX / divisor;
  int remainder = left * spanX % divisor;
  std::ranges::fill(tolerances.first(firstX), static_cast<uint8_t>(quotient));
  for (int fx = 0; fx < spanX; ++fx) {
    tolerances[firstX + fx] = static_cast<uint8_t>(quotient);
    remainder += step;
    for (; remainder >= divisor; remainder -= divisor) ++quotient;
    for (; remainder < 0; remainder += divisor) --quotient;
  }
  std::ranges::fill(tolerances.subspan(firstX + spanX), static_cast<uint8_t>(quotient));
}

/// Counts, for all pixels of row `y` at once, the similar pixels of their discs.
void CountSimilarPixels(ImageView image, int y, std::span<const uint8_t> tolerances,
                        std::span<uint8_t> similar) {
  std::ranges::fill(similar, 0);
  const auto centres = image.Row(y);
  for (int dy = std::max(-kDiscRadius, -y); dy <= std::min(kDiscRadius, image.Height() - 1 - y); ++dy) {
    const auto others = image.Row(y + dy);
    const int halfWidth = kDiscHalfWidths[dy + kDiscRadius];
    for (int dx = -halfWidth; dx <= halfWidth; ++dx) {
      const int end = image.Width() - std::max(dx, 0);
      for (int x = std::max(-dx, 0); x < end; ++x) {
        const bool isSimilar = AbsoluteDifference(others[x + dx], centres[x]) <= tolerances[x];
        similar[x] = static_cast<uint8_t>(similar[x] + (isSimilar ? 1 : 0));
      }
    }
  }
}

/// The narrowest image whose rows are counted by blocks, so that the block at either side reaches past that
/// side only.
constexpr int kMinBlockWidth = kBlockPixels + kDiscRadius;

/// `CountSimilarPixels` for a row whose discs have all their rows in the image, sixteen discs at a time. The
/// image is at least `kMinBlockWidth` wide; blocks overlap where they must and store the same counts again.
void CountSimilarInnerPixels(const PaddedImage& padded, int y, std::span<const uint8_t> tolerances,
                             std::span<uint8_t> similar) {
  const int width = static_cast<int>(similar.size());
  const auto store = [&](int x, PixelBlock counts) { std::memcpy(&similar[x], &counts, sizeof counts); };
  const auto tolerancesAt = [&](int x) { return LoadBlock(tolerances, x); };
  store(0, padded.CountSimilar<true>(0, y, tolerancesAt(0), padded.LeftMasks()));
  for (int x = kBlockPixels; x < width - kBlockPixels; x += kBlockPixels) {
    const int inner = std::min(x, width - kBlockPixels - kDiscRadius);
    store(inner, padded.CountSimilar<false>(inner, y, tolerancesAt(inner), padded.LeftMasks()));
  }
  const int last = width - kBlockPixels;
  store(last, padded.CountSimilar<true>(last, y, tolerancesAt(last), padded.RightMasks()));
}

/// Scales the count of a disc that the image border cuts to that of a whole one.
int ScaleToWholeDisc(int similar, Size size, int x, int y) {
  if (size.Contains(x - kDiscRadius, y - kDiscRadius) && size.Contains(x + kDiscRadius, y + kDiscRadius)) {
    return similar;
  }
  int inside = 0;
  for (int dy = std::max(-kDiscRadius, -y); dy <= std::min(kDiscRadius, size.height - 1 - y); ++dy) {
    const int halfWidth = kDiscHalfWidths[dy + kDiscRadius];
    inside += std::min(halfWidth, x) + 1 + std::min(halfWidth, size.width - 1 - x);
  }
  return similar * kDiscPixels / inside;
}

Image CalcTexturePixels(ImageView image, const PaddedImage& padded, ImageView mask,
                        const NoiseLevels& levels) {
  const Size size = image.GetSize();
  Image texture(size);
  EngineVector<uint8_t> tolerances(size.width);
  for (int y = 0; y < size.height; ++y) {
    if (std::ranges::none_of(mask.Row(y), [](uint8_t set) { return set != 0; })) continue;
    const auto row = texture.Row(y);
    InterpolateTolerances(levels, size, y, tolerances);
    if (size.width >= kMinBlockWidth && y >= kDiscRadius && y < size.height - kDiscRadius) {
      CountSimilarInnerPixels(padded, y, tolerances, row);
    } else {
      CountSimilarPixels(image, y, tolerances, row);
    }
    const auto maskRow = mask.Row(y);
    const auto finish = [&](int x) {
      const bool rough = row[x] < kSmoothCount && maskRow[x] != 0;
      row[x] =
          static_cast<uint8_t>(rough ? std::max(kSmoothCount - ScaleToWholeDisc(row[x], size, x, y), 0) : 0);
    };
    // Between the columns whose discs the border cuts, on a row whose discs it does not cut, the counts need
    // no scaling and the texture needs no floor.
    const bool innerRow = y >= kDiscRadius && y < size.height - kDiscRadius;
    const int innerStart = innerRow ? std::min(kDiscRadius, size.width) : 0;
    const int innerEnd = innerRow ? std::max(innerStart, size.width - kDiscRadius) : 0;
    for (int x = 0; x < innerStart; ++x) finish(x);
    for (int x = innerStart; x < innerEnd; ++x) {
      row[x] = static_cast<uint8_t>(row[x] < kSmoothCount && maskRow[x] != 0 ? kSmoothCount - row[x] : 0);
    }
    for (int x = innerEnd; x < size.width; ++x) finish(x);
  }
  return texture;
}

}  // namespace

Image CalcTextureMap(ImageView image, ImageView mask, double noiseLevelShare) {
  assert(image.GetSize() == mask.GetSize());
  if (image.Width() < 2 || image.Height() < 2) return Image(image.GetSize());
  const PaddedImage padded(image);
  return CalcTexturePixels(image, padded, mask,
                           CalcQuadrantNoiseLevels(image, padded, mask, noiseLevelShare));
}

}  // namespace kel
