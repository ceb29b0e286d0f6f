/*
 * Measures the hand's distance from the light spots in a thresholded image, and reads the result
 * back in several shapes. `MeasureSpotDistance` fills the distance record in the capture context;
 * the other methods reach that record through `Measurement`, so they give nothing until it holds
 * spots and depths.
 */
#include "engine/match_engine.h"
#include "imaging/threshold.h"

namespace kel {

Outcome<double> MatchEngine::MeasureSpotDistance(ImageView distanceImage) {
  if (distanceImage.GetSize() != imageSize_ || !captureParams_.sensorGeometry) {
    return Refuse(Operation::kMeasureSpotDistance);
  }
  return reporter_.Run(Operation::kMeasureSpotDistance, [&](ErrorRecord& error) -> Outcome<double> {
    // Must come before `context_` is dereferenced below, since the context may not exist yet.
    if (!EnsureCaptureContext()) return kFailed;
    return MeasureDistanceFromSpots(distanceMethod_, ThresholdImage(distanceImage, spotThreshold_),
                                    *captureParams_.sensorGeometry, *context_->distance, error);
  });
}

std::optional<SpotAgreement> MatchEngine::CompareSpotDistance(ImageView distanceImage) {
  const DistanceResult* measured = Measurement();
  if (distanceImage.Empty() || measured == nullptr) return Refuse(Operation::kCompareSpotDistance);
  return reporter_.Run(Operation::kCompareSpotDistance, [&](ErrorRecord& error) {
    return CompareSpotDistances(ThresholdImage(distanceImage, spotThreshold_), spotTolerance_,
                                *captureParams_.sensorGeometry, *measured, error);
  });
}

/// The context's distance record, once it holds spots and their depths.
const DistanceResult* MatchEngine::Measurement() const {
  // Without a sensor geometry `GetDistanceRecords` returns null for both, so a non-null result
  // here also proves that the geometry is set. Callers dereference it without a test of their own.
  const DistanceResult* result = GetDistanceRecords().distance;
  return result != nullptr && result->spots && result->distances ? result : nullptr;
}

std::optional<BeamDepths> MatchEngine::GetBeamDistances() const {
  const DistanceResult* measured = Measurement();
  if (measured == nullptr) return std::nullopt;
  BeamDepths beams;
  for (int beam = 0; beam < kBeamCount; ++beam) {
    // If beam 1 alone has no spot, `depths[1]` stays 0 and `foundSpots` ends at `kBeamCount` - 1.
    if (!(*measured->spots)[beam].Found()) continue;
    beams.depths[beam] = (*measured->distances)[beam].depth;
    ++beams.foundSpots;
  }
  return beams;
}

std::optional<std::array<Vec2, kBeamCount>> MatchEngine::GetBeamSpotPixels() const {
  const DistanceResult* measured = Measurement();
  if (measured == nullptr) return std::nullopt;
  std::array<Vec2, kBeamCount> pixels;
  for (int beam = 0; beam < kBeamCount; ++beam) {
    // Spot centres are relative to the principal point: (-3, 5) with a principal point of (160,
    // 120) becomes pixel (157, 125).
    pixels[beam] = (*measured->spots)[beam].centre + captureParams_.sensorGeometry->camera.PrincipalPoint();
  }
  return pixels;
}

DistanceRecords MatchEngine::GetDistanceRecords() const {
  if (!captureParams_.sensorGeometry) return {};
  return {.distance = context_ ? &*context_->distance : nullptr, .geometry = &*captureParams_.sensorGeometry};
}

}  // namespace kel
