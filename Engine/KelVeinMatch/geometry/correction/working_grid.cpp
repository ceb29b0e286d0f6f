/*
 * Checks the input of the table-filling corrections, allocates their three images, and turns the
 * sums gathered per cell into the counts and mean positions of the caller's table. Finish belongs
 * after the last pixel and runs once, because it moves the images out.
 */
#include "geometry/correction/working_grid.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/clipping.h"

namespace kel {
namespace {

// In a single row of n pixels the columns 0 to n − 1 add up to n(n − 1) / 2.
static_assert(kMaxOutputPixels * (kMaxOutputPixels - 1) / 2 <= std::numeric_limits<uint32_t>::max(),
              "a cell's sums must hold even a grid of a single row");

}  // namespace

WorkingImages MakeWorkingImages(Size output) { return {Image(output), Image(output), Image(output)}; }

Status CheckCorrectionInput(const CorrectionInput& input, SourceFile file, ErrorRecord& error) {
  if (!input.HasArea() || input.handMask.GetSize() != input.ReducedSize()) {
    return Fail(file, ErrorCode::kInvalidArgument, error);
  }
  if (input.output.Area() > kMaxOutputPixels) return Fail(file, ErrorCode::kNotPossible, error);
  return kOk;
}

WorkingGridWriter::WorkingGridWriter(const CorrectionInput& input, CellPositionTable& cells)
    : handMask_(input.handMask),
      cells_(cells),
      images_(MakeWorkingImages(input.output)),
      sums_(kCellGrid.Area()) {}

WorkingImages WorkingGridWriter::Finish() {
  for (size_t cell = 0; cell < sums_.size(); ++cell) {
    const CellSums sums = sums_[cell];
    // Only the stored count is clipped: a cell with 300 pixels stores 255, but its means still
    // divide by 300.
    cells_.counts[cell] = Clip<uint8_t>(sums.count);
    cells_.meanX[cell] = sums.count > 0 ? Clip<uint16_t>(sums.x / sums.count) : 0;
    cells_.meanY[cell] = sums.count > 0 ? Clip<uint16_t>(sums.y / sums.count) : 0;
  }
  return std::move(images_);
}

}  // namespace kel
