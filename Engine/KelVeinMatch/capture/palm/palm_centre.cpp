/*
 * Averages the hand's texture over a grid of blocks, then slides a window of 4 × 4 blocks around
 * the middle of the grid and takes the one with the lowest mean, the nearest to the middle among
 * equals. The rough level, drawn from the same block means, decides whether any window is smooth
 * throughout. If none is and guidance is on, the answer is the side on which the texture's
 * centroid lies, not a position.
 */
#include "capture/palm/palm_centre.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/numeric.h"
#include "imaging/histogram.h"

namespace kel {
namespace {

constexpr SourceFile kFile{20};

/// A window is about one hand cell wide and high.
constexpr int kWindowSide = 4;
constexpr int kWindowBlocks = kWindowSide * kWindowSide;

/// 0 when no block fits.
int CalcBlockSide(int imageSide, int cellSide) {
  if (cellSide < 1) return 0;
  const int cells = Round(static_cast<double>(imageSide) / cellSide);
  // An image side of 240 with a cell of 60 holds 4 cells and gives blocks of 15, so a window spans
  // 60. A side of 8 with a cell of 1 rounds down to 0.
  return cells < 1 ? 0 : Round(static_cast<double>(imageSide) / (kWindowSide * cells));
}

struct BlockMeans {
  Image means;
  Image valid;  ///< Set where the hand covers half of the block.
};

BlockMeans CalcBlockMeans(const HandTexture& hand, Size block) {
  const Size grid{hand.texture.Width() / block.width, hand.texture.Height() / block.height};
  // At least 1, or a block of a single pixel would pass without any hand in it and divide by zero
  // below.
  const int minPixels = std::max(block.width * block.height / 2, 1);
  BlockMeans blocks{Image(grid), Image(grid)};
  for (int blockY = 0; blockY < grid.height; ++blockY) {
    for (int blockX = 0; blockX < grid.width; ++blockX) {
      int pixels = 0;
      int sum = 0;
      for (int y = blockY * block.height; y < (blockY + 1) * block.height; ++y) {
        for (int x = blockX * block.width; x < (blockX + 1) * block.width; ++x) {
          if (hand.mask(x, y) == 0) continue;
          ++pixels;
          sum += hand.texture(x, y);
        }
      }
      if (pixels < minPixels) continue;
      blocks.means(blockX, blockY) = static_cast<uint8_t>(sum / pixels);
      blocks.valid(blockX, blockY) = kMaskSet;
    }
  }
  return blocks;
}

struct WindowSums {
  int validBlocks = 0;
  int sum = 0;
  int roughest = 0;
};

WindowSums SumWindow(const BlockMeans& blocks, int left, int top) {
  WindowSums window;
  for (int y = top; y < top + kWindowSide; ++y) {
    for (int x = left; x < left + kWindowSide; ++x) {
      if (blocks.valid(x, y) == 0) continue;
      ++window.validBlocks;
      window.sum += blocks.means(x, y);
      window.roughest = std::max<int>(window.roughest, blocks.means(x, y));
    }
  }
  return window;
}

struct Window {
  PixelPosition centre;                     ///< In blocks.
  // The start value lies above that of any real window, so the first one offered replaces it.
  int value = kWindowBlocks * kGreyLevels;  ///< 16 times its mean texture.
  int squaredDistance = 0;                  ///< From the middle of the grid.
};

/// The best of a set of windows, and whether any of the set is smooth throughout.
struct WindowChoice {
  Window best;
  bool anySmooth = false;

  // `anySmooth` speaks for the whole set, not for `best`: a window with fewer valid blocks can
  // have the lower mean and win although it isn't smooth itself.
  void Offer(const Window& window, bool smooth) {
    anySmooth = anySmooth || smooth;
    if (std::pair(window.value, window.squaredDistance) < std::pair(best.value, best.squaredDistance)) {
      best = window;
    }
  }
};

/// Searches the windows that touch the middle of the grid, preferring those off the edge of that search.
WindowChoice FindCentreWindow(const BlockMeans& blocks, int roughLevel) {
  const PixelPosition middle{blocks.means.Width() / 2, blocks.means.Height() / 2};
  // These are top left corners. On a grid 16 blocks wide the middle is 8 and x runs from 4 to 8.
  // On a grid narrower than a window, `last` falls below `first`, nothing is searched and the
  // middle stays the centre.
  const PixelPosition first{std::max(middle.x - kWindowSide, 0), std::max(middle.y - kWindowSide, 0)};
  const PixelPosition last{std::min(middle.x, blocks.means.Width() - kWindowSide),
                           std::min(middle.y, blocks.means.Height() - kWindowSide)};
  WindowChoice overall{.best = {.centre = middle}};
  WindowChoice interior = overall;
  for (int y = first.y; y <= last.y; ++y) {
    for (int x = first.x; x <= last.x; ++x) {
      const WindowSums sums = SumWindow(blocks, x, y);
      if (sums.validBlocks < kWindowBlocks / 2) continue;
      const PixelPosition centre{x + kWindowSide / 2, y + kWindowSide / 2};
      // Scaled to a full window so that partly covered ones compare fairly: a sum of 600 over 12
      // blocks becomes 800, a mean of 50.
      const Window window{centre, sums.sum * kWindowBlocks / sums.validBlocks,
                          Square(centre.x - middle.x) + Square(centre.y - middle.y)};
      const bool smooth = sums.validBlocks == kWindowBlocks && sums.roughest < roughLevel;
      overall.Offer(window, smooth);
      if (x > first.x && x < last.x && y > first.y && y < last.y) interior.Offer(window, smooth);
    }
  }
  // A smooth window inside the search range outranks an edge window even if that one has less
  // texture.
  return interior.anySmooth ? interior : overall;
}

/// Some pixel of the hand must have texture.
PixelPosition CalcTextureCentroid(const HandTexture& hand) {
  // Ends above zero because `FindPalmCentre` gets here only after finding a block with a mean of
  // at least 1.
  double weight = 0;
  double sumX = 0;
  double sumY = 0;
  for (int y = 0; y < hand.texture.Height(); ++y) {
    for (int x = 0; x < hand.texture.Width(); ++x) {
      if (hand.mask(x, y) == 0) continue;
      weight += hand.texture(x, y);
      sumX += hand.texture(x, y) * x;
      sumY += hand.texture(x, y) * y;
    }
  }
  return {Round(sumX / weight), Round(sumY / weight)};
}

// The larger offset decides, and equal ones count as sideways. In a 100 × 80 image a centroid at
// (60, 25) is off by 10 and -15, which gives `kOffTop`.
FrameVerdict CentroidGuidance(Size size, PixelPosition centroid) {
  const int dx = centroid.x - size.width / 2;
  const int dy = centroid.y - size.height / 2;
  if (std::abs(dx) < std::abs(dy)) return dy > 0 ? FrameVerdict::kOffBottom : FrameVerdict::kOffTop;
  return dx > 0 ? FrameVerdict::kOffRight : FrameVerdict::kOffLeft;
}

}  // namespace

std::optional<PalmCentre> FindPalmCentre(const HandTexture& hand, bool guidanceOff, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const Size size = hand.texture.GetSize();
  const Size block{CalcBlockSide(size.width, hand.cell.width), CalcBlockSide(size.height, hand.cell.height)};
  if (block.Area() == 0) return Fail(kFile, ErrorCode::kNotPossible, error);

  const BlockMeans blocks = CalcBlockMeans(hand, block);
  Histogram counts = CalcMaskedHistogram(blocks.means, blocks.valid);
  CalcUpperCumulative(counts);
  // No block reaches a mean of 1, which also holds when no block is valid.
  if (counts[1] == 0) return PalmCentre{.verdict = FrameVerdict::kNoPalm};

  // With few textured blocks the share level can be 0, and no window could lie below that. Raised
  // to 1, it lets a window whose block means are all 0 count as smooth.
  const auto [window, anySmooth] =
      FindCentreWindow(blocks, std::max(FindUpperShareLevel(counts, kCentreWindowShare), 1));
  if (!anySmooth && !guidanceOff) {
    return PalmCentre{.verdict = CentroidGuidance(size, CalcTextureCentroid(hand))};
  }
  // Back from blocks to pixels, at the middle of the centre block: block 8 of width 15 gives 8 ·
  // 15 + 7 = 127.
  return PalmCentre{.position = {window.centre.x * block.width + block.width / 2,
                                 window.centre.y * block.height + block.height / 2},
                    .textureLevel = window.value / kWindowBlocks};
}

}  // namespace kel
