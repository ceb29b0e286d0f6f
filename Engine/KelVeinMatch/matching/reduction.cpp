/*
 * Shrinks a raster and its lines by one integer factor, so that both refer to the same coarse
 * grid.
 */
#include "matching/reduction.h"

#include <algorithm>
#include <cstdint>

#include "imaging/labelling.h"

namespace kel {
namespace {

uint8_t SmallerNonzero(uint8_t a, uint8_t b) { return a == 0 || b == 0 ? std::max(a, b) : std::min(a, b); }

}  // namespace

std::optional<Image> ReduceRaster(Image raster, int factor, ErrorRecord& error) {
  if (factor == 1) return raster;
  Image blocks({raster.Width() / factor, raster.Height() / factor});
  if (blocks.Empty()) return blocks;
  // Stopping at whole blocks keeps x / factor and y / factor inside the reduced image.
  for (int y = 0; y < blocks.Height() * factor; ++y) {
    for (int x = 0; x < blocks.Width() * factor; ++x) {
      uint8_t& block = blocks(x / factor, y / factor);
      block = SmallerNonzero(block, raster(x, y));
    }
  }
  Image filled = blocks;
  if (!FillMaskHoles(filled, error)) return kFailed;
  // A filled hole was zero in the blocks and keeps its fill value; where both are nonzero, the
  // smaller wins.
  std::ranges::transform(filled.Pixels(), blocks.Pixels(), filled.Pixels().begin(), SmallerNonzero);
  return filled;
}

SegmentList ReduceLines(SegmentList lines, int factor) {
  if (factor == 1) return lines;
  lines.size = {static_cast<uint16_t>(lines.size.width / factor),
                static_cast<uint16_t>(lines.size.height / factor)};
  for (Segment& line : lines.segment) {
    for (Point& p : line.point) p = {static_cast<uint8_t>(p.x / factor), static_cast<uint8_t>(p.y / factor)};
    // Only neighbours are compared: with factor 2, x = 10 and 11 merge into 5, but a line
    // returning to a block later keeps both visits.
    line.point.erase(std::unique(line.point.begin(), line.point.end()), line.point.end());
  }
  return lines;
}

}  // namespace kel
