#include "capture/palm/hand_bands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/numeric.h"
#include "imaging/histogram.h"
#include "imaging/threshold.h"

namespace kel {
namespace {

constexpr SourceFile kFile{25};
constexpr int kBands = 3;
constexpr int kMinWidth = 53;

/// The central columns start 11 to 25 left of the middle and end 10 to 24 right of it.
constexpr int kFarthestStart = 25;
constexpr int kNearestStart = 11;
constexpr int kNearestEnd = 10;
constexpr int kFarthestEnd = 24;

/// The shares of the central pixels at or above the two ends of the hand's grey range.
constexpr double kHighShare = 0.1;
constexpr double kLowShare = 0.9;

struct GreySums {
  int64_t sum = 0;
  int64_t squares = 0;

  GreySums operator-(const GreySums& other) const { return {sum - other.sum, squares - other.squares}; }
  double Mean(int pixels) const { return static_cast<double>(sum) / pixels; }
  double Variance(int pixels) const {
    return std::max(static_cast<double>(squares) / pixels - Square(Mean(pixels)), 0.0);
  }
};

struct CentralColumns {
  int start = 0;
  int end = 0;

  bool Contains(int x) const { return x >= start && x < end; }
};

using BandColumns = std::array<CentralColumns, kBands>;

struct GreyRange {
  int low;
  int high;
};

/// The rows left over at the bottom belong to the last band.
int BandOfRow(int y, int height) { return std::min(y / (height / kBands), kBands - 1); }

/// Entry x sums the columns before x. A column with masked pixels is scaled up to the full band height.
EngineVector<GreySums> CalcBandColumnSums(ImageView image, ImageView mask, int top, int bandHeight) {
  EngineVector<GreySums> before(image.Width() + 1);
  for (int x = 0; x < image.Width(); ++x) {
    GreySums column;
    int pixels = 0;
    for (int y = top; y < top + bandHeight; ++y) {
      if (!mask.Empty() && mask(x, y) == 0) continue;
      column.sum += image(x, y);
      column.squares += Square<int64_t>(image(x, y));
      ++pixels;
    }
    pixels = std::max(pixels, 1);
    before[x + 1] = {before[x].sum + (column.sum * bandHeight + pixels / 2) / pixels,
                     before[x].squares + (column.squares * bandHeight + pixels / 2) / pixels};
  }
  return before;
}

/// Fisher's criterion between the central columns and the rest, negative unless the centre is the brighter.
double CalcSeparation(std::span<const GreySums> before, CentralColumns columns, int bandHeight) {
  const int width = static_cast<int>(before.size()) - 1;
  const int innerPixels = (columns.end - columns.start) * bandHeight;
  const int outerPixels = width * bandHeight - innerPixels;
  const GreySums inner = before[columns.end] - before[columns.start];
  const GreySums outer = before.back() - inner;
  const double spread = (inner.Variance(innerPixels) + outer.Variance(outerPixels)) / 2;
  const double contrast = inner.Mean(innerPixels) - outer.Mean(outerPixels);
  const double size = spread > 0 ? Square(contrast) / spread : std::numeric_limits<double>::max();
  return contrast > 0 ? size : -size;
}

/// The split that separates best; a dark centre wins only when no bright one does as well.
CentralColumns FindBandSplit(std::span<const GreySums> before, int bandHeight) {
  const int middle = (static_cast<int>(before.size()) - 1) / 2;
  CentralColumns brightest{middle - kFarthestStart, middle + kFarthestEnd};
  CentralColumns strongest = brightest;
  double largest = -std::numeric_limits<double>::infinity();
  double largestSize = 0;
  for (int start = middle - kFarthestStart; start <= middle - kNearestStart; ++start) {
    for (int end = middle + kNearestEnd; end <= middle + kFarthestEnd; ++end) {
      const double separation = CalcSeparation(before, {start, end}, bandHeight);
      if (separation > largest) {
        largest = separation;
        brightest = {start, end};
      }
      if (std::abs(separation) > largestSize) {
        largestSize = std::abs(separation);
        strongest = {start, end};
      }
    }
  }
  return largest == largestSize ? brightest : strongest;
}

GreyRange CalcBandLevels(ImageView image, ImageView mask, const BandColumns& bands, int floorLevel) {
  Histogram counts{};
  for (int y = 0; y < image.Height(); ++y) {
    const CentralColumns columns = bands[BandOfRow(y, image.Height())];
    for (int x = columns.start; x < columns.end; ++x) {
      if (mask.Empty() || mask(x, y) != 0) ++counts[image(x, y)];
    }
  }
  CalcUpperCumulative(counts);
  return {std::max(FindUpperShareLevel(counts, kLowShare), floorLevel),
          std::max(FindUpperShareLevel(counts, kHighShare), floorLevel)};
}

Image ClassifyBandPixels(ImageView image, ImageView mask, const BandColumns& bands, GreyRange range) {
  Image hand = ThresholdImage(image, range.low);
  for (int y = 0; y < image.Height(); ++y) {
    const CentralColumns columns = bands[BandOfRow(y, image.Height())];
    for (int x = 0; x < image.Width(); ++x) {
      if (image(x, y) >= range.high && !columns.Contains(x)) hand(x, y) = 0;
    }
  }
  if (!mask.Empty()) ClearOutsideMask(hand, mask);
  return hand;
}

}  // namespace

std::optional<Image> SplitHandBands(ImageView image, ImageView mask, int floorLevel, ErrorRecord& error) {
  if (image.Width() < kMinWidth || image.Height() < kBands) {
    return Fail(kFile, ErrorCode::kInvalidArgument, error);
  }
  const int bandHeight = image.Height() / kBands;
  BandColumns bands;
  for (int band = 0; band < kBands; ++band) {
    bands[band] = FindBandSplit(CalcBandColumnSums(image, mask, band * bandHeight, bandHeight), bandHeight);
  }
  return ClassifyBandPixels(image, mask, bands, CalcBandLevels(image, mask, bands, floorLevel));
}

}  // namespace kel
