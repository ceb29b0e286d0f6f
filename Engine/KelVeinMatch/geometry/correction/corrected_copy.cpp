#include "geometry/correction/corrected_copy.h"

#include <optional>

#include "geometry/correction/grid_mapping.h"
#include "geometry/correction/posture_correction.h"
#include "geometry/correction/sampling.h"

namespace kel {
namespace {

constexpr SourceFile kFile{13};

bool HasPoseIn(CorrectionMode mode, const CorrectionModels& models) {
  return models.mode == mode && models.pose != nullptr;
}

Size Enlarged(Size size, int factor) { return {size.width * factor, size.height * factor}; }

Size CopySize(const CorrectionInput& input, CopyKind kind, const CorrectionModels& models) {
  const int postureFactor = HasPoseIn(CorrectionMode::kPostureModel, models) ? kPostureCopyFactor : 1;
  switch (kind) {
    case CopyKind::kCrop:
      return input.output;
    case CopyKind::kCropFullResolution:
      return Enlarged(input.output, input.scale * postureFactor);
    case CopyKind::kWhole:
      return {input.region.width / postureFactor, input.region.height / postureFactor};
    case CopyKind::kWholeFullResolution:
      if (models.geometry != nullptr || models.intrinsics == nullptr) return input.frame.GetSize();
      return Enlarged(input.region, input.scale);
  }
  return {};
}

/// `toFrame` maps a point of the region to an optional point of the frame; without one the pixel is black.
template <typename ToFrame>
void FillCopy(const CorrectionInput& input, CopyKind kind, const ToFrame& toFrame, MutableImageView copy) {
  const Box whole{0, 0, input.region.width, input.region.height};
  const GridMapping grid{ShowsWholeRegion(kind) ? whole : input.crop, copy.GetSize()};
  for (int y = 0; y < copy.Height(); ++y) {
    for (int x = 0; x < copy.Width(); ++x) {
      const std::optional<Vec2> source = toFrame({grid.X(x), grid.Y(y)});
      copy(x, y) = source ? SampleBilinearFaded(input.frame, *source, input.fadeWidth) : 0;
    }
  }
}

}  // namespace

Status MakeCorrectedImage(const CorrectionInput& input, CopyKind kind, const CorrectionModels& models,
                          Image& copy, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const bool lacksSurface =
      models.geometry != nullptr && (models.distance == nullptr || !models.distance->surface);
  if (!input.HasArea() || lacksSurface) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  const Size size = CopySize(input, kind, models);
  if (size.width < 1 || size.height < 1) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  if (HasPoseIn(CorrectionMode::kPostureModel, models)) {
    return PostureCorrectedCopy(input, kind, models, size, copy, error);
  }
  if (copy.GetSize() != size) copy = Image(size);

  const auto cutOut = [&](Vec2 point) { return input.scale * point; };
  const auto bySurface = [&](Vec2 point) { return SurfaceToImage(cutOut(point), *models.distance->surface); };
  const auto byIntrinsics = [&](Vec2 point) {
    return RegionToFrame(point, input.ReducedSize(), input.frame.GetSize(), *models.intrinsics);
  };
  const bool correctsLens = !HasPoseIn(CorrectionMode::kHandBox, models);
  if (correctsLens && models.geometry != nullptr) {
    FillCopy(input, kind, bySurface, copy);
  } else if (correctsLens && models.intrinsics != nullptr) {
    FillCopy(input, kind, byIntrinsics, copy);
  } else {
    FillCopy(input, kind, cutOut, copy);
  }
  return kOk;
}

}  // namespace kel
