#include "imaging/disk_morphology.h"

#include <algorithm>

#include "base/numeric.h"

namespace kel {
namespace {

/// Tests a disk against a mask with one look-up per disk row.
class DiskProbe {
 public:
  /// Looks for the pixels that are set, or for those that are clear.
  DiskProbe(ImageView mask, const DiskElement& disk, bool wantSet)
      : disk_(disk), nextWanted_(mask.GetSize()) {
    for (int y = 0; y < mask.Height(); ++y) {
      int next = mask.Width() + disk.radius;
      for (int x = mask.Width() - 1; x >= 0; --x) {
        if ((mask(x, y) != 0) == wantSet) next = x;
        nextWanted_(x, y) = next;
      }
    }
  }

  /// Whether the disk around (x, y) holds a wanted pixel.
  bool Hits(int x, int y) const {
    const auto rowHits = [&](int dy) {
      if (!nextWanted_.Contains(x, y + dy)) return false;
      const int halfWidth = disk_.HalfWidth(dy);
      return nextWanted_(std::max(x - halfWidth, 0), y + dy) <= x + halfWidth;
    };
    for (int dy = 0; dy <= disk_.radius; ++dy) {
      if (rowHits(dy) || rowHits(-dy)) return true;
    }
    return false;
  }

 private:
  const DiskElement& disk_;
  Plane<int> nextWanted_;  ///< The column of the first wanted pixel at or right of each pixel.
};

/// The mask of the centres whose disk holds a set pixel (`wantSet`), or no clear one.
std::optional<Image> ProbeCentres(ImageView mask, const DiskElement& disk, Box centres, bool wantSet) {
  if (!mask.Contains(centres.x, centres.y) || centres.width < 1 || centres.height < 1 ||
      centres.width > mask.Width() - centres.x || centres.height > mask.Height() - centres.y) {
    return std::nullopt;
  }
  const DiskProbe probe(mask, disk, wantSet);
  Image result(mask.GetSize());
  for (int y = centres.y; y < centres.y + centres.height; ++y) {
    for (int x = centres.x; x < centres.x + centres.width; ++x) {
      if (probe.Hits(x, y) == wantSet) result(x, y) = kMaskSet;
    }
  }
  return result;
}

/// Sets the disks around the centres `firstX` to `lastX` of row `y`.
void PaintDisks(MutableImageView mask, const DiskElement& disk, int firstX, int lastX, int y) {
  for (int row = std::max(y - disk.radius, 0); row <= std::min(y + disk.radius, mask.Height() - 1); ++row) {
    const int left = std::max(firstX - disk.HalfWidth(row - y), 0);
    const int right = std::min(lastX + disk.HalfWidth(row - y), mask.Width() - 1);
    std::ranges::fill(mask.Row(row).subspan(left, right - left + 1), kMaskSet);
  }
}

struct Band {
  int first;
  int count;
};

/// The lines around `start` with a run of `runLength`; `pixel(line, position)` reads the mask.
template <typename Pixel>
Band FindBand(int start, int lines, int lineLength, int runLength, Pixel pixel) {
  const auto holdsRun = [&](int line) {
    int run = 0;
    for (int i = 0; i < lineLength && run < runLength; ++i) run = pixel(line, i) != 0 ? run + 1 : 0;
    return run >= runLength;
  };
  int first = start + 1;
  while (first > 0 && holdsRun(first - 1)) --first;
  int end = start + 1;
  while (end < lines && holdsRun(end)) ++end;
  return {first, end - first};
}

}  // namespace

std::optional<DiskElement> MakeDisk(int radius) {
  if (radius < 1 || radius > kMaxDiskRadius) return std::nullopt;
  DiskElement disk{.radius = radius};
  for (int dy = -radius; dy <= radius; ++dy) {
    int dx = 0;
    while (Square(dx + 1) + Square(dy) <= Square(radius)) ++dx;
    disk.halfWidths[dy + radius] = dx;
  }
  return disk;
}

std::optional<Box> MorphDiskRows(ImageView mask, int runLength, int x, int y) {
  if (runLength < 1 || runLength > kMaxDiskRadius || !mask.Contains(x, y)) return std::nullopt;
  const Band rows =
      FindBand(y, mask.Height(), mask.Width(), runLength, [mask](int row, int i) { return mask(i, row); });
  const Band columns = FindBand(x, mask.Width(), mask.Height(), runLength,
                                [mask](int column, int i) { return mask(column, i); });
  if (rows.count == 0 || columns.count == 0) return std::nullopt;
  return Box{columns.first, rows.first, columns.count, rows.count};
}

std::optional<Image> MorphDisk(ImageView mask, const DiskElement& disk, Box centres) {
  const auto fitting = ErodeInRect(mask, disk, centres);
  if (!fitting) return std::nullopt;
  Image opened(mask.GetSize());
  for (int y = centres.y; y < centres.y + centres.height; ++y) {
    for (int x = 0; x < mask.Width(); ++x) {
      if ((*fitting)(x, y) == 0) continue;
      const int firstX = x;
      while (x + 1 < mask.Width() && (*fitting)(x + 1, y) != 0) ++x;
      PaintDisks(opened, disk, firstX, x, y);
    }
  }
  return opened;
}

std::optional<Image> ErodeInRect(ImageView mask, const DiskElement& disk, Box centres) {
  return ProbeCentres(mask, disk, centres, /*wantSet=*/false);
}

std::optional<Image> DilateInRect(ImageView mask, const DiskElement& disk, Box centres) {
  return ProbeCentres(mask, disk, centres, /*wantSet=*/true);
}

}  // namespace kel
