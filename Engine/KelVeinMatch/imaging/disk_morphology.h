// Morphology with a disk whose centre is limited to a rectangle. Disk pixels outside the image take no part.
// Unusable arguments give an empty optional; nothing is recorded.
#pragma once

#include <array>
#include <optional>

#include "base/plane.h"

namespace kel {

/// The largest disk that fits the 120 rows of a reduced frame.
inline constexpr int kMaxDiskRadius = 59;

/// The offsets with dx² + dy² ≤ radius².
struct DiskElement {
  int radius = 0;
  std::array<int, 2 * kMaxDiskRadius + 1> halfWidths{};

  /// The largest dx of row `dy`.
  int HalfWidth(int dy) const { return halfWidths[dy + radius]; }
};

/// Needs a radius of 1 to `kMaxDiskRadius`.
std::optional<DiskElement> MakeDisk(int radius);

/// The band of rows and the band of columns around (x, y) that each hold a run of at least `runLength` set
/// pixels. Empty when either band is missing, or `runLength` is not 1 to `kMaxDiskRadius`.
std::optional<Box> MorphDiskRows(ImageView mask, int runLength, int x, int y);

/// The opening: the union of the disks that fit into the mask with their centre in `centres`, which must be
/// inside the image and not empty.
std::optional<Image> MorphDisk(ImageView mask, const DiskElement& disk, Box centres);

/// The pixels of `centres` whose disk is wholly set.
std::optional<Image> ErodeInRect(ImageView mask, const DiskElement& disk, Box centres);

/// The pixels of `centres` whose disk holds a set pixel.
std::optional<Image> DilateInRect(ImageView mask, const DiskElement& disk, Box centres);

}  // namespace kel
