/*
 * Reduces camera images and hand masks to small grids and derives border, edge and corner maps
 * from images of that kind. The block reductions split the image into equal whole blocks and work
 * out one mean for each, while the mask is sampled at single positions. The map functions visit
 * pixels through one shared loop and read neighbours, some of them through a lookup that answers 0
 * outside the image. The window helpers at the end work on cell bounds that are inclusive on all
 * sides. No state is kept between calls.
 */
#include "geometry/grid_images.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "geometry/correction/sampling.h"
#include "geometry/profile_search.h"
#include "imaging/distance_transform.h"
#include "imaging/grey_levels.h"
#include "imaging/resize.h"

namespace kel {
namespace {

// The comparison is strict: grey 8 is dark, grey 9 is not.
constexpr int kDarkBelow = 9;
constexpr double kSurfaceImageHeight = 480;
constexpr int kTopBorderRows = 4;
constexpr int kMinCornerStrength = 40;
constexpr int kMaxCornerStrength = 250;
constexpr int kContrastRadius = 3;
constexpr double kContrastGain = 64;
constexpr double kContrastMiddle = 128;

// Integer division drops what does not fill a block: a 130 × 100 image on a 32 × 24 grid has 4 × 4
// blocks, with 2 columns and 4 rows left over. A grid finer than the image in either direction
// would give a block without area, by which the callers would later divide.
std::optional<Size> BlockSize(Size image, Size grid) {
  if (grid.width < 1 || grid.height < 1) return std::nullopt;
  const Size block{image.width / grid.width, image.height / grid.height};
  if (block.Area() == 0) return std::nullopt;
  return block;
}

/// Gives each cell the value that `reduce` makes of its block.
template <typename Reduce>
std::optional<Image> ReduceBlocks(Size image, Size grid, Reduce reduce) {
  const auto block = BlockSize(image, grid);
  if (!block) return std::nullopt;
  Image cells(grid);
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      const Box box{x * block->width, y * block->height, block->width, block->height};
      // The reducers return means of grey values, so the result fits a byte.
      cells(x, y) = static_cast<uint8_t>(reduce(box));
    }
  }
  return cells;
}

// Goes row by row. A box without positive width or height visits nothing, and the box is not
// checked against an image, so that is up to the caller or the visitor.
template <typename Visit>
void ForEachPixel(const Box& box, Visit visit) {
  for (int y = box.y; y < box.y + box.height; ++y) {
    for (int x = box.x; x < box.x + box.width; ++x) visit(x, y);
  }
}

uint64_t AreaOf(const Box& box) { return Size{box.width, box.height}.Area(); }

int ValueOrZero(ImageView image, int x, int y) { return image.Contains(x, y) ? image(x, y) : 0; }

// A set cell in column 0 is a seed because its left neighbour counts as clear, whereas the right
// and lower neighbours are asked only inside the grid. The rows above thicken the upper border:
// for a mask that begins in row 10, rows 10 to 13 are seeds throughout and row 14 is the first
// that need not be.
bool IsBorderSeed(ImageView mask, int x, int y) {
  if (mask(x, y) == 0) return false;
  const auto isClear = [&](int atX, int atY) { return ValueOrZero(mask, atX, atY) == 0; };
  if (isClear(x - 1, y)) return true;
  if (x + 1 < mask.Width() && isClear(x + 1, y)) return true;
  if (y + 1 < mask.Height() && isClear(x, y + 1)) return true;
  for (int above = 1; above <= kTopBorderRows; ++above) {
    if (isClear(x, y - above)) return true;
  }
  return false;
}

// Reads one cell beyond its 3 × 3 window, so the centre must lie at least two cells inside the
// image. Along a straight vertical edge yy and xy are 0 and the root equals xx, which makes the
// measure 0; it grows only when the gradients point in differing directions.
double CornerMeasure(ImageView image, int centreX, int centreY) {
  const Box window{centreX - 1, centreY - 1, 3, 3};
  double xx = 0;
  double yy = 0;
  double xy = 0;
  ForEachPixel(window, [&](int x, int y) {
    const int gx = image(x + 1, y) - image(x - 1, y);
    const int gy = image(x, y + 1) - image(x, y - 1);
    xx += gx * gx;
    yy += gy * gy;
    xy += gx * gy;
  });
  return (xx + yy - std::sqrt(4 * Square(xy) + Square(xx - yy))) / static_cast<double>(AreaOf(window));
}

// Near the image border only the pixels that exist are counted, so the mean is not pulled towards
// 0. With mean 100 and deviation 10, a centre of 110 becomes 64 · 1 + 128 = 192.
uint8_t LocalContrast(ImageView image, int centreX, int centreY) {
  constexpr int kSide = 2 * kContrastRadius + 1;
  double count = 0;
  double sum = 0;
  double squares = 0;
  ForEachPixel({centreX - kContrastRadius, centreY - kContrastRadius, kSide, kSide}, [&](int x, int y) {
    if (!image.Contains(x, y)) return;
    ++count;
    sum += image(x, y);
    squares += Square<int>(image(x, y));
  });
  const double mean = sum / count;
  const double variance = squares / count - Square(mean);
  // A flat neighbourhood has no variance to divide by, and rounding may even leave it slightly
  // negative; the negated test catches both.
  if (!(variance > 0)) return 0;
  return Truncate<uint8_t>(kContrastGain * (image(centreX, centreY) - mean) / std::sqrt(variance) +
                           kContrastMiddle);
}

}  // namespace

std::optional<Image> BlockMeans(ImageView image, Size grid) {
  const auto block = BlockSize(image.GetSize(), grid);
  if (!block) return std::nullopt;
  Image means = DecimateImage(image, block->width, block->height);
  if (means.GetSize() == grid) return means;

  // What the grid leaves over has room for further whole blocks.
  Image cells(grid);
  // Keeps the first blocks of each row and the first rows. An image 100 wide on a grid 30 wide has
  // blocks of 3 and room for 33 of them, of which the last 3 are dropped.
  for (int y = 0; y < grid.height; ++y) {
    std::ranges::copy_n(means.Row(y).begin(), grid.width, cells.Row(y).begin());
  }
  return cells;
}

std::optional<Image> DarkBlockMeans(ImageView image, Size grid, uint32_t minDarkCount) {
  return ReduceBlocks(image.GetSize(), grid, [&](const Box& block) {
    uint64_t sum = 0;
    uint64_t darkSum = 0;
    uint64_t darkCount = 0;
    ForEachPixel(block, [&](int x, int y) {
      sum += image(x, y);
      if (image(x, y) >= kDarkBelow) return;
      darkSum += image(x, y);
      ++darkCount;
    });
    // The first test keeps a `minDarkCount` of 0 from dividing by zero. In a block of 16 with 4
    // pixels of grey 5 and 12 of grey 100, a minimum of 4 gives 5, while a minimum of 5 gives the
    // plain mean, 76.
    return darkCount > 0 && darkCount >= minDarkCount ? darkSum / darkCount : sum / AreaOf(block);
  });
}

std::optional<Image> SurfaceBlockMeans(ImageView image, Size grid, const PalmSurface& surface,
                                       int fadeWidth) {
  return ReduceBlocks(image.GetSize(), grid, [&](const Box& block) {
    // The surface is mapped in coordinates of an image 480 rows high, so positions are scaled up
    // before the mapping and down again after it; at 240 rows the factor is 2. The height alone
    // sets the factor for both directions.
    const double scale = kSurfaceImageHeight / image.Height();
    uint64_t sum = 0;
    ForEachPixel(block, [&](int x, int y) {
      const auto seenAt = SurfaceToImage(scale * PixelPoint(x, y), surface);
      if (seenAt) sum += SampleBilinearFaded(image, *seenAt / scale, fadeWidth);
    });
    // Divides by the whole block, so pixels that could not be mapped darken the cell rather than
    // being left out.
    return sum / AreaOf(block);
  });
}

Image SampleMaskToGrid(ImageView mask, Size grid) {
  Image cells(grid);
  ForEachPixel({0, 0, grid.width, grid.height}, [&](int x, int y) {
    // Positions are scaled in proportion, not counted in whole blocks: with 100 mask columns and
    // 30 cells, cell 29 reads column 96.
    const int maskX = Truncate(static_cast<double>(x) * mask.Width() / grid.width);
    const int maskY = Truncate(static_cast<double>(y) * mask.Height() / grid.height);
    cells(x, y) = static_cast<uint8_t>(ValueOrZero(mask, maskX, maskY));
  });
  return cells;
}

void ClearSideMargins(MutableImageView image, int margin) {
  // The spans below must not exceed the row. A negative margin clears nothing, and one wider than
  // the image clears everything.
  const int columns = std::clamp(margin, 0, image.Width());
  for (int y = 0; y < image.Height(); ++y) {
    std::ranges::fill(image.Row(y).first(columns), 0);
    std::ranges::fill(image.Row(y).last(columns), 0);
  }
}

std::optional<Plane<uint32_t>> BorderDistanceMap(ImageView mask, ErrorRecord& error) {
  Plane<uint32_t> distances(mask.GetSize());
  // The transform works in place on this map, where 0 marks a seed and 1 any other cell, and
  // leaves squared distances, hence the root below: 8 becomes 2.
  ForEachPixel({0, 0, mask.Width(), mask.Height()},
               [&](int x, int y) { distances(x, y) = IsBorderSeed(mask, x, y) ? 0 : 1; });
  if (!CalcDistanceTransform(distances, error)) return kFailed;
  for (uint32_t& distance : distances.Pixels()) distance = Truncate<uint32_t>(std::sqrt(distance));
  return distances;
}

double SobelMagnitude(ImageView image, int x, int y) {
  const auto at = [&](int dx, int dy) { return ValueOrZero(image, x + dx, y + dy); };
  const int gx = at(-1, -1) + 2 * at(-1, 0) + at(-1, 1) - at(1, -1) - 2 * at(1, 0) - at(1, 1);
  const int gy = at(-1, -1) + 2 * at(0, -1) + at(1, -1) - at(-1, 1) - 2 * at(0, 1) - at(1, 1);
  return std::sqrt(gx * gx + gy * gy);
}

Image GradientMagnitude(ImageView image) {
  Image magnitudes(image.GetSize());
  ForEachPixel({0, 0, image.Width(), image.Height()}, [&](int x, int y) {
    // The limit must come before the cast, since a full step from 0 to 255 has length 1020 and
    // would wrap in a byte.
    magnitudes(x, y) = static_cast<uint8_t>(std::min(Truncate(SobelMagnitude(image, x, y)), kMaxGrey));
  });
  return magnitudes;
}

CornerMaps CornerImage(ImageView image) {
  // One cell for the 3 × 3 window and one more for the differences taken at its rim. An image less
  // than 5 cells wide or high has no cell left to visit.
  constexpr int kMargin = 2;
  CornerMaps maps{Plane<double>(image.GetSize()), Image(image.GetSize())};
  ForEachPixel({kMargin, kMargin, image.Width() - 2 * kMargin, image.Height() - 2 * kMargin},
               [&](int x, int y) {
                 maps.measure(x, y) = CornerMeasure(image, x, y);
                 // Truncation comes before both limits: 39.9 stays 0, 40.2 gives 40 and 700 gives
                 // 250.
                 const int strength = std::min(Truncate(maps.measure(x, y)), kMaxCornerStrength);
                 if (strength >= kMinCornerStrength) maps.strength(x, y) = static_cast<uint8_t>(strength);
               });
  return maps;
}

Image NormaliseLocalContrast(ImageView image, ImageView mask) {
  Image normalised(image.GetSize());
  ForEachPixel({0, 0, image.Width(), image.Height()}, [&](int x, int y) {
    // The mask chooses only the centres; the neighbourhood also takes in pixels outside the mask.
    if (mask(x, y) != 0) normalised(x, y) = LocalContrast(image, x, y);
  });
  return normalised;
}

// An empty span is not allowed, because `minmax` has no element to return for it.
GridWindow BoundsOf(std::span<const PixelPosition> cells) {
  const auto [leftmost, rightmost] = std::ranges::minmax(cells, {}, &PixelPosition::x);
  const auto [highest, lowest] = std::ranges::minmax(cells, {}, &PixelPosition::y);
  return {leftmost.x, highest.y, rightmost.x, lowest.y};
}

std::optional<GridWindow> FindMaskBox(ImageView mask) {
  // The box starts crossed, so that the first set cell determines all four bounds; a right bound
  // still at −1 afterwards means that none was found.
  GridWindow box{.left = mask.Width(), .top = mask.Height(), .right = -1, .bottom = -1};
  ForEachPixel({0, 0, mask.Width(), mask.Height()}, [&](int x, int y) {
    if (mask(x, y) == 0) return;
    UpdateMinMax(x, box.left, box.right);
    UpdateMinMax(y, box.top, box.bottom);
  });
  if (box.right < 0) return std::nullopt;
  return box;
}

// On a grid 32 wide with margin 2 the right bound is at most 29, so a window from 30 to 31 becomes
// 30 to 29, with width 0.
GridWindow ClampWindow(const GridWindow& window, Size grid, int margin) {
  return {.left = std::max(window.left, margin),
          .top = std::max(window.top, margin),
          .right = std::min(window.right, grid.width - margin - 1),
          .bottom = std::min(window.bottom, grid.height - margin - 1)};
}

}  // namespace kel
