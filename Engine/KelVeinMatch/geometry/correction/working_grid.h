// What the corrections share once they know where an output pixel comes from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/error_record.h"
#include "base/plane.h"
#include "geometry/correction/cell_position_table.h"
#include "geometry/correction/correction_input.h"

namespace kel {

/// Widths of the frame's border band, for cut-outs and for corrections that bend the image.
inline constexpr int kNarrowEdgeBand = 2;
inline constexpr int kWideEdgeBand = 4;

/// The width of the border band in frame pixels along one axis.
constexpr double EdgeBandWidth(int band, int frameLength, int outputLength) {
  return static_cast<double>(band) * frameLength / outputLength;
}

/// Whether a frame coordinate lies in the border band or beyond the frame.
constexpr bool IsInEdgeBand(double position, int frameLength, double bandWidth) {
  return position < bandWidth || position > frameLength - 1 - bandWidth;
}

/// Three black images of the output size.
WorkingImages MakeWorkingImages(Size output);

/// Fails, under the caller's file number, for an input that a `WorkingGridWriter` cannot take.
Status CheckCorrectionInput(const CorrectionInput& input, SourceFile file, ErrorRecord& error);

/// Where a source position lies along one axis. The indices may be outside their grids.
struct AxisPlace {
  int reduced = 0;
  int cell = 0;
  bool inEdgeBand = false;
};

/// Collects the working images and the cell table pixel by pixel.
class WorkingGridWriter {
 public:
  /// The input has passed `CheckCorrectionInput`; its mask and `cells` outlive the writer.
  WorkingGridWriter(const CorrectionInput& input, CellPositionTable& cells);

  void Put(int x, int y, uint8_t grey, AxisPlace column, AxisPlace row) {
    const size_t pixel = static_cast<size_t>(y) * images_.image.Width() + x;
    const bool inCell = kCellGrid.Contains(column.cell, row.cell);
    if (inCell) {
      CellSums& sums = sums_[row.cell * kCellGrid.width + column.cell];
      ++sums.count;
      sums.x += x;
      sums.y += y;
    }
    const bool inMask = handMask_.Contains(column.reduced, row.reduced);
    images_.validMask.Pixels()[pixel] = inMask ? handMask_(column.reduced, row.reduced) : 0;
    images_.image.Pixels()[pixel] = grey;
    images_.edgeMask.Pixels()[pixel] = column.inEdgeBand || row.inEdgeBand ? kMaskSet : 0;
    cells_.cellColumns[pixel] = inCell ? static_cast<uint8_t>(column.cell) : 0;
    cells_.cellRows[pixel] = inCell ? static_cast<uint8_t>(row.cell) : 0;
  }

  /// Completes the table and gives the images away.
  WorkingImages Finish();

 private:
  // Wider than the table's fields, which a strongly magnified cell would overflow.
  struct CellSums {
    uint32_t count = 0;
    uint32_t x = 0;
    uint32_t y = 0;
  };

  ImageView handMask_;
  CellPositionTable& cells_;
  WorkingImages images_;
  EngineVector<CellSums> sums_;
};

}  // namespace kel
