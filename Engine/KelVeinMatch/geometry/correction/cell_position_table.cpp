#include "geometry/correction/cell_position_table.h"

namespace kel {

Image ResampleToGrid(ImageView halfSizeImage, const CellPositionTable& cells) {
  Image grid(kCellGrid);
  for (size_t cell = 0; cell < kCellGrid.Area(); ++cell) {
    const int x = cells.meanX[cell] / 2;
    const int y = cells.meanY[cell] / 2;
    if (halfSizeImage.Contains(x, y)) grid.Pixels()[cell] = halfSizeImage(x, y);
  }
  return grid;
}

}  // namespace kel
