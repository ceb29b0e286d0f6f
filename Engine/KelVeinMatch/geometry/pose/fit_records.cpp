/*
 * Allocates the input and working state of a pose fit and prepares its rays. The work area must be
 * made with the context's counts, because the evaluation uses the same index for both.
 */
#include "geometry/pose/fit_records.h"

#include <cstdint>

namespace kel {
namespace {

constexpr uint16_t kContextCountsLine = 118;
constexpr uint16_t kContextMemoryLine = 155;
constexpr uint16_t kWorkAreaCountsLine = 226;

}  // namespace

std::optional<FitContext> AllocFitContext(int pointCount, int rayCount, ErrorRecord& error) {
  // Checked before `resize`, where a negative count would turn into a huge size.
  if (pointCount < 1 || rayCount < 1) {
    return FailAt(kFitRecordsFile, kContextCountsLine, ErrorCode::kInvalidArgument, error);
  }
  const StageScope stage(kFitRecordsFile, kContextMemoryLine, error);
  FitContext context;
  context.points.resize(pointCount);
  context.rays.resize(rayCount);
  return context;
}

std::optional<FitWorkArea> AllocFitWorkArea(int pointCount, int rayCount, ErrorRecord& error) {
  if (pointCount < 1 || rayCount < 1) {
    return FailAt(kFitRecordsFile, kWorkAreaCountsLine, ErrorCode::kInvalidArgument, error);
  }
  const StageScope stage(kFitRecordsFile, kWorkAreaMemoryLine, error);
  FitWorkArea work;
  work.current.projected.resize(pointCount);
  work.current.hits.resize(rayCount);
  return work;
}

// Has to run before rays are evaluated with derivatives, which need the frame. A failure leaves
// the earlier rays already changed.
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
