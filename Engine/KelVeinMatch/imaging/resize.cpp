#include "imaging/resize.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <span>

#include "imaging/threshold.h"

namespace kel {
namespace {

/// Adds up the blocks of an image, one row of blocks at a time.
class BlockSums {
 public:
  BlockSums(ImageView image, int factorX, int factorY)
      : image_(image), factorX_(factorX), factorY_(factorY), columns_(image.Width()) {}

  void SelectRow(int blockY) {
    const int first = blockY * factorY_;
    std::ranges::copy(image_.Row(first), columns_.begin());
    // Indexed, so that the compiler adds many columns at a time.
    for (int y = first + 1; y < first + factorY_; ++y) {
      const auto row = image_.Row(y);
      for (size_t x = 0; x < columns_.size(); ++x) columns_[x] += row[x];
    }
  }

  uint32_t At(int blockX) const {
    const auto first = columns_.begin() + blockX * factorX_;
    return std::accumulate(first, first + factorX_, uint32_t{0});
  }

 private:
  ImageView image_;
  int factorX_;
  int factorY_;
  EngineVector<uint32_t> columns_;
};

/// Eight pixels, and their sums over rows, which the compiler keeps in vector registers.
using PixelOctet = uint8_t __attribute__((vector_size(8)));
using ColumnSumOctet = uint16_t __attribute__((vector_size(2 * sizeof(PixelOctet))));
constexpr int kOctetPixels = sizeof(PixelOctet);

/// The most rows whose sums of pixels fit 16 bits.
constexpr int kMaxNarrowRows = UINT16_MAX / UINT8_MAX;

/// The sums over `rows` rows from `first` on, column by column, sixteen columns at a time in registers.
void SumColumns(ImageView image, int first, int rows, std::span<uint16_t> sums) {
  assert(rows <= kMaxNarrowRows);
  const int width = image.Width();
  const auto load = [&](int x, int y) {
    PixelOctet pixels;
    std::memcpy(&pixels, &image.Row(y)[x], sizeof pixels);
    return __builtin_convertvector(pixels, ColumnSumOctet);
  };
  int x = 0;
  for (; x + 2 * kOctetPixels <= width; x += 2 * kOctetPixels) {
    ColumnSumOctet left{};
    ColumnSumOctet right{};
    for (int y = first; y < first + rows; ++y) {
      left += load(x, y);
      right += load(x + kOctetPixels, y);
    }
    std::memcpy(&sums[x], &left, sizeof left);
    std::memcpy(&sums[x + kOctetPixels], &right, sizeof right);
  }
  for (; x < width; ++x) {
    uint32_t sum = 0;
    for (int y = first; y < first + rows; ++y) sum += image(x, y);
    sums[x] = static_cast<uint16_t>(sum);
  }
}

/// `DecimateImage` for blocks of at most `kMaxNarrowRows` rows. A `kFactorX` above 0 fixes the block width.
template <int kFactorX>
void WriteBlockMeans(ImageView image, int factorX, int factorY, MutableImageView result) {
  if constexpr (kFactorX > 0) factorX = kFactorX;
  const uint32_t blockArea = static_cast<uint32_t>(factorX) * static_cast<uint32_t>(factorY);
  // For the usual power-of-two blocks a shift gives the quotient of the division.
  const bool byShift = std::has_single_bit(blockArea);
  const int shift = std::countr_zero(blockArea);
  EngineVector<uint16_t> columns(image.Width());
  for (int y = 0; y < result.Height(); ++y) {
    SumColumns(image, y * factorY, factorY, columns);
    size_t column = 0;
    for (uint8_t& mean : result.Row(y)) {
      uint32_t sum = 0;
      for (int i = 0; i < factorX; ++i) sum += columns[column++];
      mean = static_cast<uint8_t>(byShift ? sum >> shift : sum / blockArea);
    }
  }
}

Size DecimatedSize(Size size, int factorX, int factorY) {
  assert(factorX > 0 && factorY > 0);
  return {size.width / factorX, size.height / factorY};
}

}  // namespace

Image DecimateImage(ImageView image, int factorX, int factorY) {
  Image result(DecimatedSize(image.GetSize(), factorX, factorY));
  if (factorY <= kMaxNarrowRows) {
    // The usual scales of a frame and of its halving.
    if (factorX == 4) {
      WriteBlockMeans<4>(image, factorX, factorY, result);
    } else if (factorX == 2) {
      WriteBlockMeans<2>(image, factorX, factorY, result);
    } else {
      WriteBlockMeans<0>(image, factorX, factorY, result);
    }
    return result;
  }
  const uint32_t blockArea = static_cast<uint32_t>(factorX) * static_cast<uint32_t>(factorY);
  BlockSums sums(image, factorX, factorY);
  for (int y = 0; y < result.Height(); ++y) {
    sums.SelectRow(y);
    int x = 0;
    for (uint8_t& mean : result.Row(y)) mean = static_cast<uint8_t>(sums.At(x++) / blockArea);
  }
  return result;
}

Image DecimateImageMasked(ImageView image, ImageView mask, int factorX, int factorY) {
  Image result(DecimatedSize(image.GetSize(), factorX, factorY));
  Image inside(image);
  ClearOutsideMask(inside, mask);
  const Image set = SelectPixels(mask, {});
  BlockSums sums(inside, factorX, factorY);
  BlockSums setSums(set, factorX, factorY);
  for (int y = 0; y < result.Height(); ++y) {
    sums.SelectRow(y);
    setSums.SelectRow(y);
    for (int x = 0; x < result.Width(); ++x) {
      const uint32_t count = setSums.At(x) / kMaskSet;
      if (count > 0) result(x, y) = static_cast<uint8_t>(sums.At(x) / count);
    }
  }
  return result;
}

Image UpscaleMask(ImageView mask, int factor, Size size) {
  assert(factor > 0);
  Image result(size);
  if (mask.Empty()) return result;
  for (int y = 0; y < size.height; ++y) {
    const auto row = result.Row(y);
    if (y % factor != 0) {
      std::ranges::copy(result.Row(y - 1), row.begin());
      continue;
    }
    const auto source = mask.Row(std::min(y / factor, mask.Height() - 1));
    for (int x = 0, column = 0, repeats = 0; x < size.width; ++x) {
      row[x] = source[column] != 0 ? kMaskSet : 0;
      if (++repeats < factor || column + 1 == mask.Width()) continue;
      repeats = 0;
      ++column;
    }
  }
  return result;
}

}  // namespace kel
