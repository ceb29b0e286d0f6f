#include "capture/veins/direction_field.h"

#include <cmath>

#include "capture/veins/hessian_region.h"

namespace kel {
namespace {

constexpr SourceFile kFile{80};

std::optional<HessianRegion> CalcFullDerivatives(ImageView image, Box rectangle, ImageView mask, double scale,
                                                 ErrorRecord& error) {
  const auto clipped = ClipLineRect(rectangle, image.GetSize(), 0);
  if (!IsFilterInput(image, scale) || !clipped) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  const Box extended = *ClipLineRect(*clipped, image.GetSize(), kSmoothingMargin);
  return HessianRegion{.size = image.GetSize(),
                       .rectangle = *clipped,
                       .mask = mask,
                       .extended = extended,
                       .derivatives = CalcSecondDerivatives(image, extended)};
}

LineField FieldFromEigen(const HessianRegion& region) {
  LineField field(region.size);
  region.ForEachPixel([&](int x, int y, Hessian hessian) {
    const double gap = hessian.EigenvalueGap();
    const double larger = (hessian.Trace() + gap) / 2;
    const double smaller = (hessian.Trace() - gap) / 2;
    if (gap != 0 && larger > std::abs(smaller)) field(x, y) = hessian.Line(larger, gap);
  });
  return field;
}

HessianEigen EigenValueAndAngle(const HessianRegion& region) {
  HessianEigen eigen{Plane<double>(region.size), Plane<double>(region.size)};
  region.ForEachPixel([&](int x, int y, Hessian hessian) {
    const double gap = hessian.EigenvalueGap();
    const double larger = (hessian.Trace() + gap) / 2;
    const double smaller = (hessian.Trace() - gap) / 2;
    const bool dark = std::abs(larger) >= std::abs(smaller);
    eigen.eigenvalue(x, y) = dark ? larger : smaller;
    if (gap == 0) return;
    // The other eigenvector is perpendicular, which negates a doubled-angle vector.
    const LineVector line = hessian.Line(dark ? 1 : -1, gap);
    eigen.angle(x, y) = std::atan2(line.s, line.c) / 2;
  });
  return eigen;
}

}  // namespace

std::optional<LineField> CalcHessianDirection(ImageView image, Box rectangle, ImageView mask, double scale,
                                              ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const auto region = CalcFullDerivatives(image, rectangle, mask, scale, error);
  if (!region) return kFailed;
  return FieldFromEigen(*region);
}

std::optional<HessianEigen> CalcHessianEigen(ImageView image, Box rectangle, ImageView mask, double scale,
                                             ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const auto region = CalcFullDerivatives(image, rectangle, mask, scale, error);
  if (!region) return kFailed;
  return EigenValueAndAngle(*region);
}

}  // namespace kel
