#include "capture/veins/line_map.h"

#include "base/numeric.h"
#include "capture/veins/directional_top_hat.h"
#include "capture/veins/hessian_region.h"
#include "capture/veins/map_filters.h"

namespace kel {
namespace {

constexpr SourceFile kFile{70};

/// Map levels per unit of curvature.
constexpr double kEigenvalueGain = 256;

Box Halve(Box box) {
  const int left = box.x / 2;
  const int top = box.y / 2;
  return {left, top, (box.x + box.width) / 2 - left, (box.y + box.height) / 2 - top};
}

/// The derivatives are sampled from the rectangle's corner, which must therefore lie on the half-size grid.
Box StartOnEvenPixel(Box box) {
  return {box.x - box.x % 2, box.y - box.y % 2, box.width + box.x % 2, box.height + box.y % 2};
}

Image CalcEigenvalueMap(const HessianRegion& region) {
  Image map(region.size);
  region.ForEachPixel([out = map.View()](int x, int y, Hessian hessian) {
    const double larger = (hessian.Trace() + hessian.EigenvalueGap()) / 2;
    out(x, y) = Truncate<uint8_t>(kEigenvalueGain * larger + 0.5);
  });
  return map;
}

LineField OrientFieldFromHessian(ImageView strength, const HessianRegion& region) {
  LineField field(region.size);
  region.ForEachPixel([&](int x, int y, Hessian hessian) {
    if (strength(x, y) == 0) return;
    const double gap = hessian.EigenvalueGap();
    if (gap != 0) field(x, y) = hessian.Line(strength(x, y), gap);
  });
  return field;
}

}  // namespace

std::optional<LineField> ExtractHalfScaleLineMap(ImageView image, Box rectangle, ImageView halfMask,
                                                 double scale, DerivativeVariant variant,
                                                 ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (!IsFilterInput(image, scale)) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  const auto clipped = ClipLineRect(rectangle, image.GetSize(), 0);
  if (!clipped) return Fail(kFile, ErrorCode::kNotPossible, error);

  const Box extended = StartOnEvenPixel(*ClipLineRect(*clipped, image.GetSize(), kSmoothingMargin));
  const HessianRegion region{.size = {image.Width() / 2, image.Height() / 2},
                             .rectangle = Halve(*clipped),
                             .mask = halfMask,
                             .extended = Halve(extended),
                             .derivatives = CalcSecondDerivativesHalf(image, extended, variant)};

  Image map = CalcEigenvalueMap(region);
  map = DirectionalTopHat(map);
  map = ThresholdByPercentile(map, halfMask);
  map = SmoothBinomial3(map);
  map = SharpenCentre3(map);
  return OrientFieldFromHessian(map, region);
}

}  // namespace kel
