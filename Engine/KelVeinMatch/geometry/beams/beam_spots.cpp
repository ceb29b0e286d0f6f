/*
 * Finds spots in two ways that share the projected beam lines and report in ideal pixels. The blob
 * way labels bright regions, measures their moments, gives each region to the nearest line with a
 * plausible depth and keeps the best-scoring region per beam. The line walk steps along a beam's
 * line and takes the middle of the first bright run; a stored spot only moves its starting step.
 * Both check the image and the geometry before they project the lines, and a beam without a spot
 * keeps the state kNone.
 */
#include "geometry/beams/beam_spots.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/numeric.h"
#include "geometry/camera/lens.h"
#include "imaging/labelling.h"

namespace kel {
namespace {

constexpr SourceFile kFile{15};
constexpr SourceFile kMomentsFile{11};
constexpr int kMinSpotArea = 10;  // In pixels of the spot image.
// Both limits are themselves accepted. A line position outside them cannot claim a region, however
// close the line runs to it.
constexpr double kMinSpotDepth = 10;
constexpr double kMaxSpotDepth = 200;

using BeamLines = std::array<BeamImageLine, kBeamCount>;

// One beam that cannot be projected fails the whole set, because the array has no way to mark a
// missing line.
std::optional<BeamLines> ProjectBeamLines(const SensorGeometry& geometry, ErrorRecord& error) {
  BeamLines lines;
  for (size_t beam = 0; beam < lines.size(); ++beam) {
    const auto line = ProjectBeamLine(geometry.camera.focal, geometry.beams[beam]);
    if (!line) return Fail(kFile, ErrorCode::kNotPossible, error);
    lines[beam] = *line;
  }
  return lines;
}

Status CheckArguments(ImageView spotImage, const SensorGeometry& geometry, ErrorRecord& error) {
  if (!ValidateSensorGeometry(geometry, error) || spotImage.Empty()) {
    return Fail(kFile, ErrorCode::kInvalidArgument, error);
  }
  return kOk;
}

struct NearestBeam {
  size_t beam;
  BeamLinePosition position;
};

// On equal distances the lower beam index wins. The result is empty when no line gives a depth
// within the limits.
std::optional<NearestBeam> FindNearestBeam(const BeamLines& lines, Vec2 point) {
  std::optional<NearestBeam> nearest;
  for (size_t beam = 0; beam < lines.size(); ++beam) {
    const auto position = ProjectPointOnBeamLine(lines[beam], point);
    // The range test is negated as a whole so that a NaN depth is rejected too.
    if (!position || !(position->depth >= kMinSpotDepth && position->depth <= kMaxSpotDepth)) continue;
    if (!nearest || position->squaredDistance < nearest->position.squaredDistance) {
      nearest = NearestBeam{beam, *position};
    }
  }
  return nearest;
}

/// The blob's area less a disc that reaches the beam's line, taken to the palm so that depth does not count.
double SpotScore(const BlobMoments& blob, int area, const BeamLinePosition& position, Size spotSize,
                 const CameraModel& camera) {
  const Vec2 pixel = ToCameraImage({1, 1}, spotSize, camera);
  // The measured weight is capped at twice the region's own pixel area. With 100 spot pixels of 2
  // by 2 camera pixels the cap is 800, so a weight of 1000 counts as 800.
  const double idealArea = std::min(blob.weight, 2.0 * area * pixel.x * pixel.y);
  // Multiplying by the squared depth makes sizes comparable: 100 ideal pixels at depth 50 and 25
  // at depth 100 both give 250000 when the line runs through the centre. The score turns negative
  // once the disc outgrows the blob.
  return (idealArea - kPi * position.squaredDistance) * Square(position.depth);
}

/// The change of 1 / depth that moves a point by one ideal pixel along the line's major direction.
double StepOf(const BeamImageLine& line) {
  // With a parallax of (300, -400) the step is 1/400, which moves the point by (0.75, -1).
  return 1 / std::max(std::abs(line.parallax.x), std::abs(line.parallax.y));
}

// Steps count 1 / depth from zero at the vanishing point, so half the steps means twice the depth.
// At depth 64 with a larger parallax component of 4096 the spot is 64 steps out and the walk
// starts at 32, which is depth 128. A negative depth is clamped to step 0.
int HalfwayToSpot(const BeamImageLine& line, const BeamSpot& spot) {
  if (!spot.Found()) return 0;
  const auto position = ProjectPointOnBeamLine(line, spot.centre);
  if (!position) return 0;
  return std::max(Truncate(1 / position->depth / StepOf(line)) / 2, 0);
}

}  // namespace

std::optional<BeamSpots> DetectBeamSpots(ImageView spotImage, SpotMethod method,
                                         const SensorGeometry& geometry, ErrorRecord& error) {
  return method == SpotMethod::kBlobs ? AssignBlobsToBeams(spotImage, geometry, error)
                                      : SearchSpotsOnBeamLines(spotImage, geometry, error);
}

std::optional<BeamSpots> AssignBlobsToBeams(ImageView spotImage, const SensorGeometry& geometry,
                                            ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (!CheckArguments(spotImage, geometry, error)) return kFailed;
  const auto regions = LabelConnectedRegions(spotImage, {}, error);
  if (!regions) return Fail(kFile, ErrorCode::kStepFailed, error);
  // Label 0 is the background, so a count of 1 means that nothing is bright.
  if (regions->count <= 1) return BeamSpots{};
  const auto blobs = [&] {
    const StageScope measuring(kMomentsFile, error);
    return CalcBlobMoments(regions->labels, regions->count, geometry.camera);
  }();
  if (!blobs) return BeamSpots{};
  const auto lines = ProjectBeamLines(geometry, error);
  if (!lines) return kFailed;

  BeamSpots spots;
  std::array<double, kBeamCount> scores{};
  // The loop ends at the first region below the limit instead of skipping it, so it depends on
  // labels that are numbered by falling area.
  for (int label = 1; label < regions->count && regions->areas[label] >= kMinSpotArea; ++label) {
    const BlobMoments& blob = (*blobs)[label];
    const auto nearest = FindNearestBeam(*lines, blob.mean);
    if (!nearest) continue;
    const double score =
        SpotScore(blob, regions->areas[label], nearest->position, spotImage.GetSize(), geometry.camera);
    // Found() has to be asked first: scores start at 0, but a beam's first region may score below
    // that and is still taken. On a tie the lower label stays.
    if (spots[nearest->beam].Found() && score <= scores[nearest->beam]) continue;
    spots[nearest->beam] = SpotFromBlobMoments(blob);
    scores[nearest->beam] = score;
  }
  return spots;
}

std::optional<BeamSpots> SearchSpotsOnBeamLines(ImageView spotImage, const SensorGeometry& geometry,
                                                ErrorRecord& error) {
  // With no stored spots, each walk starts at step 0.
  return SearchSpotsFromStored(spotImage, {}, geometry, error);
}

std::optional<BeamSpots> SearchSpotsFromStored(ImageView spotImage, const BeamSpots& stored,
                                               const SensorGeometry& geometry, ErrorRecord& error) {
  if (!CheckArguments(spotImage, geometry, error)) return kFailed;
  const auto lines = ProjectBeamLines(geometry, error);
  if (!lines) return kFailed;

  BeamSpots spots;
  for (size_t beam = 0; beam < spots.size(); ++beam) {
    const BeamImageLine& line = (*lines)[beam];
    const auto centre =
        SearchSpotOnBeamLine(spotImage, geometry.camera, line, HalfwayToSpot(line, stored[beam]));
    if (centre) spots[beam] = {.centre = *centre, .state = SpotState::kFromLineWalk};
  }
  return spots;
}

std::optional<Vec2> SearchSpotOnBeamLine(ImageView spotImage, const CameraModel& camera,
                                         const BeamImageLine& line, int startStep) {
  std::optional<Vec2> first;
  Vec2 last;
  // The bound only matters for a line that stays inside the image; normally the walk ends at a
  // spot or at the border.
  for (int step = startStep; step <= 2 * kMaxIdealOffset; ++step) {
    const Vec2 ideal = line.vanishingPoint + step * StepOf(line) * line.parallax;
    // The line is straight only in ideal coordinates, so each point passes through the lens model
    // before the image is read.
    const Vec2 position = FromCameraImage(DistortPoint(ideal, camera), spotImage.GetSize(), camera);
    const int x = Truncate(position.x + 0.5);
    const int y = Truncate(position.y + 0.5);
    // A bright run that is cut off by the border yields nothing, because its far end was not seen.
    if (!spotImage.Contains(x, y)) break;
    if (spotImage(x, y) != 0) {
      if (!first) first = ideal;
      last = ideal;
    } else if (first) {
      // The first dark pixel closes the run. One that is bright from step 40 to step 46 gives the
      // point of step 43.
      return (*first + last) / 2;
    }
  }
  return std::nullopt;
}

BeamSpot SpotFromBlobMoments(const BlobMoments& moments) {
  const double sum = moments.varianceX + moments.varianceY;
  const double difference = moments.varianceX - moments.varianceY;
  // The variances along the ellipse's axes are (sum ± spread) / 2, and a uniform ellipse has a
  // quarter of the squared semi-axis as variance. Variances of 25 and 4 without covariance give
  // sum 29 and spread 21, hence semi-axes 10 and 4.
  const double spread = std::sqrt(Square(difference) + 4 * Square(moments.covariance));
  // Rounding can push the minor term of a very thin blob below zero, hence the clamp before the
  // root. A round blob has no major direction and gets angle 0.
  return {.centre = moments.mean,
          .major = std::sqrt(2 * (sum + spread)),
          .minor = std::sqrt(std::max(0.0, 2 * (sum - spread))),
          .angle = moments.covariance == 0 && difference == 0
                       ? 0
                       : 0.5 * std::atan2(2 * moments.covariance, difference),
          .state = SpotState::kFromBlob};
}

}  // namespace kel
