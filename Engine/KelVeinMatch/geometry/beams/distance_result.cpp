/*
 * Turns beam spots into depths and keeps them in a DistanceResult together with the palm's shape.
 * Measuring fills the spots and distances and leaves the plane and surface alone; comparing a new
 * image needs both of those stored fields. The surface comes either from the default plane, which
 * resets the whole record, or from a shape fitted through given depths, and the mask bounds can be
 * asked for only once it is there.
 */
#include "geometry/beams/distance_result.h"

#include <algorithm>
#include <cstddef>

namespace kel {
namespace {

constexpr SourceFile kFile{7};

// Only measured beams count: depths of 48 and 52 with two beams unmeasured give 50. Without a
// measured beam the result is nothing, not a division by zero.
Outcome<double> MeanDepth(const BeamDistances& distances) {
  double sum = 0;
  int count = 0;
  for (const BeamDistance& beam : distances) {
    if (!beam.Measured()) continue;
    sum += beam.depth;
    ++count;
  }
  if (count == 0) return kNothing;
  return sum / count;
}

bool DepthsAgree(const BeamDistance& now, const BeamDistance& stored, int tolerance) {
  // Two unmeasured beams agree; a beam measured on one side only does not.
  if (!now.Measured() || !stored.Measured()) return now.Measured() == stored.Measured();
  // The limits are included. A stored depth of 50 with tolerance 3 accepts 47 to 53.
  return now.depth <= stored.depth + tolerance && now.depth >= stored.depth - tolerance;
}

}  // namespace

Outcome<double> MeasureDistanceFromSpots(uint32_t method, ImageView spotImage, const SensorGeometry& geometry,
                                         DistanceResult& result, ErrorRecord& error) {
  if (method > kEllipseDistanceMethod || spotImage.Empty() || !ValidateSensorGeometry(geometry, error)) {
    return Fail(kFile, ErrorCode::kInvalidArgument, error);
  }
  // An earlier measurement must not outlive a failed one.
  result.spots = BeamSpots{};
  // The reset follows the argument check, so rejected arguments leave the record untouched.
  result.distances = BeamDistances{};

  const auto spots = DetectBeamSpots(spotImage, SpotMethod::kBlobs, geometry, error);
  if (!spots) return kFailed;
  const auto triangulation =
      method == kEllipseDistanceMethod ? TriangulationMethod::kEllipse : TriangulationMethod::kCentre;
  const auto distances = TriangulateBeamSpots(*spots, triangulation, geometry, error);
  if (!distances) return kFailed;
  // Both fields are stored only after both steps have succeeded, so the depths always belong to
  // the spots beside them. They are kept even when no beam was measured.
  result.spots = spots;
  result.distances = distances;
  return MeanDepth(*distances);
}

std::optional<SpotAgreement> CompareSpotDistances(ImageView spotImage, int tolerance,
                                                  const SensorGeometry& geometry,
                                                  const DistanceResult& stored, ErrorRecord& error) {
  if (spotImage.Empty() || !stored.spots || !stored.distances) {
    return Fail(kFile, ErrorCode::kInvalidArgument, error);
  }
  // The geometry is validated in this call, which is why the check above leaves it out.
  const auto spots = SearchSpotsFromStored(spotImage, *stored.spots, geometry, error);
  if (!spots) return kFailed;
  // The line walk yields centres without ellipses, so only the centre method can be used here,
  // whichever method produced the stored depths.
  const auto distances = TriangulateBeamSpots(*spots, TriangulationMethod::kCentre, geometry, error);
  if (!distances) return kFailed;
  // Must come before the loop, which would find an image without depths equal to a stored record
  // without depths.
  if (std::ranges::none_of(*distances, &BeamDistance::Measured)) return SpotAgreement::kDifferent;

  for (size_t beam = 0; beam < spots->size(); ++beam) {
    // DepthsAgree() accepts two beams without a depth, so the presence of their spots is compared
    // separately.
    if ((*spots)[beam].Found() != (*stored.spots)[beam].Found() ||
        !DepthsAgree((*distances)[beam], (*stored.distances)[beam], tolerance)) {
      return SpotAgreement::kDifferent;
    }
  }
  return SpotAgreement::kSame;
}

Status SetDefaultPalmSurface(const SensorGeometry& geometry, DistanceResult& result, ErrorRecord& error) {
  if (!ValidateSensorGeometry(geometry, error)) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  // Replaces the whole record, so stored spots and distances are dropped too.
  result = {.plane = kDefaultPalmPlane};
  const auto surface = FitSurface(kDefaultPalmPlane, geometry, error);
  if (!surface) return Fail(kFile, ErrorCode::kStepFailed, error);
  result.surface = *surface;
  return kOk;
}

Outcome<SurfaceBounds> GetMaskSurfaceBounds(ImageView mask, const DistanceResult& result,
                                            ErrorRecord& error) {
  if (mask.Empty() || !result.surface) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  const auto bounds = CalcSurfaceBounds(mask, *result.surface);
  // A mask without bounds on the surface is a valid outcome, not an error.
  if (!bounds) return kNothing;
  return *bounds;
}

Outcome<DistanceResult> FitFromBeamDistances(ShapeFit fit, std::span<const double, kBeamCount> depths,
                                             const SensorGeometry& geometry, ErrorRecord& error) {
  // Depths alone give no normals.
  if (fit == ShapeFit::kCylinderByNormals) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  BeamDistances distances;
  for (size_t beam = 0; beam < distances.size(); ++beam) {
    // Each given depth is marked as measured, so all beams take part in the fit.
    distances[beam] = {.status = DepthStatus::kFromCentre, .depth = depths[beam]};
  }
  const auto shape = FitPalmPlane(distances, fit, geometry, error);
  // Passes on whether the fit failed or merely found no shape.
  if (!shape) return shape.Reason();
  const auto surface = FitSurface(*shape, geometry, error);
  if (!surface) return surface.Reason();
  const auto normalised = NormaliseSurfaceScale(*surface);
  if (!normalised) return kNothing;
  // The spots stay empty, so CompareSpotDistances() refuses this record as its stored measurement.
  return DistanceResult{.distances = distances, .plane = *shape, .surface = normalised};
}

}  // namespace kel
