#include "geometry/correction/hand_box.h"

#include "geometry/correction/grid_mapping.h"
#include "geometry/correction/sampling.h"
#include "geometry/correction/working_grid.h"

namespace kel {
namespace {

constexpr SourceFile kCopyFile{165};
constexpr SourceFile kScaledFile{13};
constexpr int kSideMultiple = 4;

/// Nothing for a box that is not usable; it comes from the host.
std::optional<Box> ToFrameBox(const HandBox& hand, ImageView frame) {
  if (!frame.Contains(hand.left, hand.top) || !frame.Contains(hand.right, hand.bottom)) return std::nullopt;
  const Box box{hand.left, hand.top, hand.right - hand.left + 1, hand.bottom - hand.top + 1};
  if (box.width < kSideMultiple || box.height < kSideMultiple) return std::nullopt;
  return box;
}

WorkingImages SampleBox(ImageView frame, const GridMapping& grid, int fadeWidth) {
  const double bandX = EdgeBandWidth(kNarrowEdgeBand, frame.Width(), grid.output.width);
  const double bandY = EdgeBandWidth(kNarrowEdgeBand, frame.Height(), grid.output.height);
  WorkingImages working = MakeWorkingImages(grid.output);
  for (int y = 0; y < grid.output.height; ++y) {
    for (int x = 0; x < grid.output.width; ++x) {
      const Vec2 source{grid.X(x), grid.Y(y)};
      const uint8_t grey = SampleBilinearFaded(frame, source, fadeWidth);
      const bool inEdgeBand =
          IsInEdgeBand(source.x, frame.Width(), bandX) || IsInEdgeBand(source.y, frame.Height(), bandY);
      working.image(x, y) = grey;
      working.validMask(x, y) = grey != 0 ? kMaskSet : 0;
      working.edgeMask(x, y) = inEdgeBand ? kMaskSet : 0;
    }
  }
  return working;
}

HandBoxCutOut CutOut(ImageView frame, int scale, const Box& box, const GridMapping& grid, int fadeWidth) {
  const Size reduced{frame.Width() / scale, frame.Height() / scale};
  return {.working = SampleBox(frame, grid, fadeWidth),
          .region = reduced,
          .crop = {box.x / scale, box.y / scale, box.width / scale, box.height / scale},
          .handMask = Image(reduced, kMaskSet),
          .dilatedHandMask = Image(reduced)};
}

}  // namespace

std::optional<HandBoxCutOut> ResampleHandBox(ImageView frame, int scale, const HandBox& box,
                                             ErrorRecord& error) {
  const StageScope stage(kCopyFile, error);
  const auto inFrame = ToFrameBox(box, frame);
  if (!inFrame || scale < 1) return Fail(kCopyFile, ErrorCode::kInvalidArgument, error);

  // At a step of exactly one pixel, sampling is copying and nothing fades.
  const Size output{inFrame->width - inFrame->width % kSideMultiple,
                    inFrame->height - inFrame->height % kSideMultiple};
  const GridMapping grid{{inFrame->x, inFrame->y, output.width, output.height}, output};
  return CutOut(frame, scale, *inFrame, grid, /*fadeWidth=*/1);
}

std::optional<HandBoxCutOut> ResampleHandBoxRegion(ImageView frame, int scale, const HandBox& box,
                                                   Size output, int fadeWidth, ErrorRecord& error) {
  const StageScope stage(kScaledFile, error);
  const auto inFrame = ToFrameBox(box, frame);
  if (!inFrame || scale < 1 || output.width < 1 || output.height < 1) {
    return Fail(kScaledFile, ErrorCode::kInvalidArgument, error);
  }
  return CutOut(frame, scale, *inFrame, {*inFrame, output}, fadeWidth);
}

}  // namespace kel
