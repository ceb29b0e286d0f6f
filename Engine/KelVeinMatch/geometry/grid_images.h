// The coarse images on which a hand's outline is searched: the pose estimator's and the detector's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/error_record.h"
#include "base/plane.h"
#include "geometry/beams/palm_surface.h"

namespace kel {

/// The truncated mean of each cell's block; pixels beyond the last whole block are ignored. Nothing for a
/// grid that is empty or finer than the image.
std::optional<Image> BlockMeans(ImageView image, Size grid);

/// Like `BlockMeans`, but a block with at least `minDarkCount` pixels below grey 9 takes the mean of those
/// alone, so that a thin gap between fingers survives.
std::optional<Image> DarkBlockMeans(ImageView image, Size grid, uint32_t minDarkCount);

/// Like `BlockMeans` for the palm as `surface` flattens it. The image shows the camera's whole view, and
/// fades to black over `fadeWidth` pixels beyond its border. A pixel that cannot be mapped is black.
std::optional<Image> SurfaceBlockMeans(ImageView image, Size grid, const PalmSurface& surface, int fadeWidth);

/// Each cell takes the mask's value at the top left corner of its block.
Image SampleMaskToGrid(ImageView mask, Size grid);

/// Clears the first and the last `margin` pixels of every row.
void ClearSideMargins(MutableImageView image, int margin);

/// The truncated Euclidean distance from each cell to the mask's border, which is four cells thick where the
/// mask begins from above. The grid's last column and last row end no run. Code 2 for an empty grid.
std::optional<Plane<uint32_t>> BorderDistanceMap(ImageView mask, ErrorRecord& error);

/// The length of the Sobel gradient at a position; neighbours outside the image count as 0.
double SobelMagnitude(ImageView image, int x, int y);

/// `SobelMagnitude` of every cell, truncated and at most 255.
Image GradientMagnitude(ImageView image);

struct CornerMaps {
  Plane<double> measure;  ///< 2/9 of the smaller eigenvalue of the 3 × 3 structure tensor.
  Image strength;         ///< The measure, truncated: 0 below 40, and at most 250.
};

/// How much of a corner each cell is; 0 within two cells of the border.
CornerMaps CornerImage(ImageView image);

/// Each pixel under the mask as 128 + 64·(v − μ)/σ over its 7 × 7 neighbourhood; 0 elsewhere and where that
/// is flat. The mask has the image's size.
Image NormaliseLocalContrast(ImageView image, ImageView mask);

/// A rectangle of cells; all four bounds belong to it.
struct GridWindow {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  constexpr int Width() const { return right - left + 1; }
  constexpr int Height() const { return bottom - top + 1; }
  constexpr int CentreX() const { return (left + right) / 2; }
  constexpr int CentreY() const { return (top + bottom) / 2; }
  friend constexpr bool operator==(const GridWindow&, const GridWindow&) = default;
};

/// The bounds of at least one cell.
GridWindow BoundsOf(std::span<const PixelPosition> cells);

/// The bounds of the set cells; nothing for an empty mask.
std::optional<GridWindow> FindMaskBox(ImageView mask);

/// What is left of a window at least `margin` cells inside the grid. Its bounds may cross.
GridWindow ClampWindow(const GridWindow& window, Size grid, int margin);

}  // namespace kel
