/*
 * Turns the extent of a palm into the rectangle to cut out of the corrected frame and the size of
 * the image it becomes. Palms from a mask and from the surface are both expressed as ranges in
 * reduced pixels and meet in CropAround. That function tests the size, adds a margin, clips the
 * range for masks only, and then fits the output. Boxes stay in reduced pixels, while output sizes
 * are multiplied by the scale as the last step.
 */
#include "capture/frame/crop_box.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/numeric.h"
#include "geometry/correction/posture_grid.h"

namespace kel {
namespace {

/// Keeps a region size that is whole but for rounding errors from being truncated to the one below.
constexpr double kRegionSlack = 0.1;

/// Pixels along one axis of the region, the end excluded. Wide, since a surface can stretch without limit.
struct Range {
  int64_t begin = 0;
  int64_t end = 0;

  int64_t Length() const { return end - begin; }
  bool FitsInt() const { return std::in_range<int>(begin) && std::in_range<int>(Length()); }
  // A range that lies wholly outside comes back with a length of zero or less, which CropAround
  // rejects through the output size.
  Range ClippedTo(int length) const { return {std::max<int64_t>(begin, 0), std::min<int64_t>(end, length)}; }
};

Size Reduce(Size size, int scale) { return {size.width / scale, size.height / scale}; }

bool HoldsHand(Range x, Range y, int scale, const CaptureParams& params) {
  // The division truncates, so the test is slightly lenient: 170 at scale 4 becomes 42, and a palm
  // 168 frame pixels wide passes.
  const Size minimum = Reduce(params.minHandSize, scale);
  return x.Length() >= minimum.width && y.Length() >= minimum.height;
}

/// A palm that will have to shrink to the output's `limit` gets a margin in proportion to its size.
Range AddMargin(Range palm, int limit, int64_t margin) {
  // With a limit of 280 and a margin of 10, palms shorter than 260 keep the 10. A palm of 560 gets
  // 20, which is again close to 10 once the box is shrunk to 280.
  if (palm.Length() >= limit - 2 * margin) margin = palm.Length() * margin / std::max(limit, 1);
  return {palm.begin - margin, palm.end + margin};
}

/// The output keeps the aspect of the box and fits into `limit`.
Size FitOutput(const Box& box, Size limit) {
  Size output{std::min(box.width, limit.width), std::min(box.height, limit.height)};
  const double shrinkX = static_cast<double>(output.width) / box.width;
  const double shrinkY = static_cast<double>(output.height) / box.height;
  // The smaller factor governs both sides. A box of 400 × 300 in a limit of 280 × 280 has factors
  // 0.7 and 0.93, so the height becomes 300 × 0.7 = 210.
  if (shrinkY >= shrinkX) {
    output.height = Round(box.height * shrinkX);
  } else {
    output.width = Round(box.width * shrinkY);
  }
  return output;
}

enum class Clipping { kToRegion, kNone };

std::optional<CropBox> CropAround(Range x, Range y, Size region, Clipping clipping, int scale,
                                  const CaptureParams& params) {
  if (!HoldsHand(x, y, scale, params) || !x.FitsInt() || !y.FitsInt()) return std::nullopt;
  const Size limit = Reduce(params.cropSize, scale);
  x = AddMargin(x, limit.width, params.cropMargin / scale);
  y = AddMargin(y, limit.height, params.cropMargin / scale);
  if (clipping == Clipping::kToRegion) {
    x = x.ClippedTo(region.width);
    y = y.ClippedTo(region.height);
  }
  // Tested again because the margin may have pushed a range out of int, and the casts below would
  // then change its value.
  if (!x.FitsInt() || !y.FitsInt()) return std::nullopt;

  const Box box{static_cast<int>(x.begin), static_cast<int>(y.begin), static_cast<int>(x.Length()),
                static_cast<int>(y.Length())};
  const Size output = FitOutput(box, limit);
  if (output.width <= 0 || output.height <= 0) return std::nullopt;
  return CropBox{region, box, {output.width * scale, output.height * scale}};
}

}  // namespace

CropBox WholeFrameCropBox(Size reduced, int scale, const CaptureParams& params) {
  Size region = reduced;
  if (params.cameraIntrinsics && !params.sensorGeometry) {
    const CameraIntrinsics& intrinsics = *params.cameraIntrinsics;
    region = {Truncate(reduced.width * intrinsics.regionWidth / intrinsics.frameWidth + kRegionSlack),
              Truncate(reduced.height * intrinsics.regionHeight / intrinsics.frameHeight + kRegionSlack)};
  }
  // The crop size is not applied here, so the whole frame is never shrunk.
  return {region, {0, 0, region.width, region.height}, {region.width * scale, region.height * scale}};
}

CropBox PostureCropBox(int side) {
  const GridMapping layout = PostureGridLayout(side);
  return {kPostureFrame, layout.box, layout.output};
}

std::optional<CropBox> CropBoxFromMask(const Box& palm, Size region, int scale, const CaptureParams& params) {
  return CropAround({palm.x, palm.x + palm.width}, {palm.y, palm.y + palm.height}, region,
                    Clipping::kToRegion, scale, params);
}

std::optional<CropBox> CropBoxFromSurface(const SurfaceBounds& palm, Size region, int scale,
                                          const CaptureParams& params) {
  const auto cover = [scale](double min, double max) {
    // The end is exclusive, hence the 1. At scale 2, bounds of 21 and 50 give 10 to 26, that is
    // pixels 10 to 25.
    return Range{Floor(min / scale), int64_t{Ceil(max / scale)} + 1};
  };
  return CropAround(cover(palm.min.x, palm.max.x), cover(palm.min.y, palm.max.y), region, Clipping::kNone,
                    scale, params);
}

}  // namespace kel
