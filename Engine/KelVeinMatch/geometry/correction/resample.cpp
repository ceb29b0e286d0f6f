/*
 * Finds for each output pixel the position in the frame that it shows, samples there, and hands
 * the grey value and its place to a WorkingGridWriter. FrameAxis derives everything that depends
 * on a single coordinate, so x and y can be treated apart. ResampleRegion uses this to prepare its
 * columns once; the lens and surface corrections mix the axes and share ResampleThrough, which
 * takes the mapping as a callable. The hand mask is corrected separately, by BuildCorrectedMask.
 */
#include "geometry/correction/resample.h"

#include "base/numeric.h"
#include "geometry/correction/grid_mapping.h"
#include "geometry/correction/sampling.h"
#include "geometry/correction/working_grid.h"

namespace kel {
namespace {

constexpr SourceFile kFile{13};

/// All that follows from one coordinate of a source point.
struct SourceCoordinate {
  SampleTaps taps;
  AxisPlace place;
};

struct FrameAxis {
  int length;
  int cellCount;
  double bandWidth;
  int scale;
  int fadeWidth;

  // Takes a position in frame pixels. Reduced pixel and cell are rounded to the nearest: at scale
  // 4, position 322 gives 80.5 + 0.5 = 81. Neither is limited to the axis, so near the far end the
  // cell can equal cellCount: with 64 cells on 640 pixels, 639 gives 64.
  SourceCoordinate At(double position) const {
    return {MakeSampleTaps(position, length, fadeWidth),
            {.reduced = Truncate(position / scale + 0.5),
             .cell = Truncate(position * cellCount / length + 0.5),
             .inEdgeBand = IsInEdgeBand(position, length, bandWidth)}};
  }
};

struct FrameAxes {
  FrameAxis x;
  FrameAxis y;
};

FrameAxes MakeFrameAxes(const CorrectionInput& input, int band) {
  const auto axis = [&](int length, int cellCount, int outputLength) {
    return FrameAxis{length, cellCount, EdgeBandWidth(band, length, outputLength), input.scale,
                     input.fadeWidth};
  };
  // The lengths are those of the full frame, not the reduced one, so positions must be multiplied
  // by the scale before they reach At.
  return {axis(input.frame.Width(), kCellGrid.width, input.output.width),
          axis(input.frame.Height(), kCellGrid.height, input.output.height)};
}

/// `toFrame` maps an output column and row to an optional point of the frame.
template <typename ToFrame>
std::optional<WorkingImages> ResampleThrough(const CorrectionInput& input, const ToFrame& toFrame,
                                             CellPositionTable& cells, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (!CheckCorrectionInput(input, kFile, error)) return kFailed;
  const GridMapping grid{input.crop, input.output};
  const FrameAxes axes = MakeFrameAxes(input, kWideEdgeBand);

  WorkingGridWriter writer(input, cells);
  // Holds one row and is reused for the next; the inner loops must stay in this order, as the
  // second reads what the first stored.
  EngineVector<Vec2> sources(input.output.width);
  for (int y = 0; y < input.output.height; ++y) {
    // Mapping a whole row before sampling it lets the processor overlap the long chains of arithmetic.
    for (int x = 0; x < input.output.width; ++x) {
      const std::optional<Vec2> source = toFrame(grid, x, y);
      // One pixel without a source fails the whole image; no partial result is returned.
      if (!source) return Fail(kFile, ErrorCode::kStepFailed, error);
      sources[x] = *source;
    }
    for (int x = 0; x < input.output.width; ++x) {
      const SourceCoordinate column = axes.x.At(sources[x].x);
      const SourceCoordinate row = axes.y.At(sources[x].y);
      writer.Put(x, y, SampleAtTaps(input.frame, column.taps, row.taps), column.place, row.place);
    }
  }
  return writer.Finish();
}

Image MapMaskByIntrinsics(ImageView handMask, Size region, const CameraIntrinsics& intrinsics) {
  const Size reduced = handMask.GetSize();
  Image mask(region);
  for (int y = 0; y < region.height; ++y) {
    for (int x = 0; x < region.width; ++x) {
      // Passing the reduced size for both region and frame keeps the result in pixels of the hand
      // mask. Points that land outside the mask stay 0.
      const Vec2 source = RegionToFrame(PixelPoint(x, y), reduced, reduced, intrinsics);
      const int column = Truncate(source.x + 0.5);
      const int row = Truncate(source.y + 0.5);
      if (handMask.Contains(column, row) && handMask(column, row) != 0) mask(x, y) = kMaskSet;
    }
  }
  return mask;
}

}  // namespace

// A sensor geometry takes precedence over intrinsics when both are present. The plain copy keeps
// the size of the hand mask; the region's size matters only for the mapping through intrinsics.
Image BuildCorrectedMask(ImageView handMask, Size region, const CorrectionModels& models) {
  if (models.geometry != nullptr) return {};
  if (models.intrinsics != nullptr) return MapMaskByIntrinsics(handMask, region, *models.intrinsics);
  return Image(handMask);
}

std::optional<WorkingImages> ResampleRegion(const CorrectionInput& input, CellPositionTable& cells,
                                            ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (!CheckCorrectionInput(input, kFile, error)) return kFailed;
  const GridMapping grid{input.crop, input.output};
  const FrameAxes axes = MakeFrameAxes(input, kNarrowEdgeBand);

  // The axes do not mix here, so every row shares the same columns.
  EngineVector<SourceCoordinate> columns(input.output.width);
  // The grid yields reduced pixels, while the taps need frame pixels, hence the scale.
  for (int x = 0; x < input.output.width; ++x) columns[x] = axes.x.At(grid.X(x) * input.scale);

  WorkingGridWriter writer(input, cells);
  for (int y = 0; y < input.output.height; ++y) {
    const SourceCoordinate row = axes.y.At(grid.Y(y) * input.scale);
    for (int x = 0; x < input.output.width; ++x) {
      writer.Put(x, y, SampleAtTaps(input.frame, columns[x].taps, row.taps), columns[x].place, row.place);
    }
  }
  return writer.Finish();
}

std::optional<WorkingImages> ResampleByIntrinsics(const CorrectionInput& input,
                                                  const CameraIntrinsics& intrinsics,
                                                  CellPositionTable& cells, ErrorRecord& error) {
  const auto toFrame = [&](const GridMapping& grid, int x, int y) {
    // This mapping returns a plain point, so the failure for a missing source cannot occur here.
    return RegionToFrame({grid.X(x), grid.Y(y)}, input.ReducedSize(), input.frame.GetSize(), intrinsics);
  };
  return ResampleThrough(input, toFrame, cells, error);
}

std::optional<WorkingImages> ResampleSurfaceFloat(const CorrectionInput& input, const PalmSurface& surface,
                                                  CellPositionTable& cells, ErrorRecord& error) {
  // The surface is in frame pixels: x0·σ + i·cw·σ ÷ OW.
  const auto toFrame = [&](const GridMapping& grid, int x, int y) {
    const auto along = [scale = input.scale](int start, int length, int index, int count) {
      // Working in double keeps the fraction and avoids integer overflow in the product. With
      // start 10, length 60, count 120 and scale 4, index 5 gives 40 + 1200 / 120 = 50.
      return static_cast<double>(start) * scale + static_cast<double>(index) * length * scale / count;
    };
    return SurfaceToImage({along(grid.box.x, grid.box.width, x, grid.output.width),
                           along(grid.box.y, grid.box.height, y, grid.output.height)},
                          surface);
  };
  return ResampleThrough(input, toFrame, cells, error);
}

}  // namespace kel
