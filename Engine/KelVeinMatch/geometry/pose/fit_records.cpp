#include "geometry/pose/fit_records.h"

#include <cstdint>

namespace kel {
namespace {

constexpr SourceFile kFile{164};
constexpr uint16_t kContextCountsLine = 118;
constexpr uint16_t kContextMemoryLine = 155;
constexpr uint16_t kWorkAreaCountsLine = 226;
constexpr uint16_t kWorkAreaMemoryLine = 247;

}  // namespace

std::optional<FitContext> AllocFitContext(int pointCount, int rayCount, ErrorRecord& error) {
  if (pointCount < 1 || rayCount < 1) {
    return FailAt(kFile, kContextCountsLine, ErrorCode::kInvalidArgument, error);
  }
  const StageScope stage(kFile, kContextMemoryLine, error);
  FitContext context;
  context.points.resize(pointCount);
  context.rays.resize(rayCount);
  return context;
}

std::optional<FitWorkArea> AllocFitWorkArea(int pointCount, int rayCount, ErrorRecord& error) {
  if (pointCount < 1 || rayCount < 1) {
    return FailAt(kFile, kWorkAreaCountsLine, ErrorCode::kInvalidArgument, error);
  }
  const StageScope stage(kFile, kWorkAreaMemoryLine, error);
  FitWorkArea work;
  work.current.projected.resize(pointCount);
  work.current.hits.resize(rayCount);
  return work;
}

Status PrepareFitRays(FitContext& context, ErrorRecord& error) {
  for (FitRay& ray : context.rays) {
    const auto frame = MakeRayFrame(ray.direction, error);
    if (!frame) return kFailed;
    ray.direction = frame->direction;
    ray.frame = *frame;
  }
  return kOk;
}

}  // namespace kel
