#include "geometry/camera/sensor_geometry.h"

#include <cmath>
#include <cstddef>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr SourceFile kFile{9};

enum CameraElement : size_t {
  kVersion,
  kElementCount,
  kWidth,
  kHeight,
  kPitch,
  kAspectTerm,
  kSkew,
  kCentreOffsetX,
  kCentreOffsetY,
  kRadialTerm1,
  kRadialTerm2,
  kFocalLength,
  kCameraElementCount,
};

constexpr int kCameraVectorVersion = 2;
constexpr int kLongCameraElementCount = 18;
constexpr size_t kElementsPerBeam = 6;
constexpr size_t kBeamElementCount = 1 + kBeamCount * kElementsPerBeam;

constexpr double kMaxSkew = 1;
constexpr double kMaxRadialChange = 4;  // Of either term, half an image height from the centre.
constexpr double kMaxBeamOffset = 30;

int ToInteger(double element) { return Truncate(element + 0.5); }

/// The tests in this file are all written so that NaN fails them.
bool IsWithin(double value, double limit) { return std::abs(value) < limit; }

bool IsPositive(double value) { return value > 0 && std::isfinite(value); }

bool HasKnownFormat(std::span<const double> vector) {
  const int count = ToInteger(vector[kElementCount]);
  return ToInteger(vector[kVersion]) == kCameraVectorVersion &&
         (count == kCameraElementCount || count == kLongCameraElementCount);
}

bool IsPlausible(const CameraModel& camera) {
  if (camera.width < 1 || camera.height < 1) return false;
  const double squaredHalfHeight = Square<double>(camera.height) * 0.25;
  return camera.cx >= 0 && camera.cx <= camera.width - 1 && camera.cy >= 0 &&
         camera.cy <= camera.height - 1 && IsPositive(camera.focal) && IsPositive(camera.aspect) &&
         IsWithin(camera.skew, kMaxSkew) && IsWithin(squaredHalfHeight * camera.k1, kMaxRadialChange) &&
         IsWithin(Square(squaredHalfHeight) * camera.k2, kMaxRadialChange);
}

bool IsNearCamera(Vec3 origin) {
  return IsWithin(origin.x, kMaxBeamOffset) && IsWithin(origin.y, kMaxBeamOffset) &&
         IsWithin(origin.z, kMaxBeamOffset);
}

}  // namespace

std::optional<CameraModel> LoadCameraModel(std::span<const double> vector, ErrorRecord& error) {
  if (vector.size() < kCameraElementCount) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  const double pitch = vector[kPitch];
  if (!HasKnownFormat(vector) || !(pitch > 0)) return Fail(kFile, ErrorCode::kNotPossible, error);

  const CameraModel camera{
      .width = ToInteger(vector[kWidth]),
      .height = ToInteger(vector[kHeight]),
      .cx = vector[kWidth] * 0.5 + vector[kCentreOffsetX],
      .cy = vector[kHeight] * 0.5 + vector[kCentreOffsetY],
      .focal = vector[kFocalLength] / pitch,
      .aspect = vector[kAspectTerm] + 1,
      .skew = vector[kSkew],
      .k1 = vector[kRadialTerm1] * Square(pitch),
      .k2 = vector[kRadialTerm2] * Square(Square(pitch)),
      .focalLength = vector[kFocalLength],
      .pitch = {pitch, pitch},
  };
  if (!ValidateCameraModel(camera, error)) return kFailed;
  return camera;
}

std::optional<BeamTable> LoadBeamTable(std::span<const double> vector, ErrorRecord& error) {
  if (vector.size() < kBeamElementCount) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  if (ToInteger(vector.front()) != kBeamCount) return Fail(kFile, ErrorCode::kNotPossible, error);

  BeamTable beams;
  for (size_t i = 0; i < beams.size(); ++i) {
    const auto values = vector.subspan(1 + i * kElementsPerBeam, kElementsPerBeam);
    const Vec3 direction{values[3], values[4], values[5]};
    const double length = std::sqrt(SquaredNorm(direction));
    if (!(length > 0)) return Fail(kFile, ErrorCode::kNotPossible, error);
    beams[i] = {.origin = {values[0], values[1], values[2]}, .direction = direction / length};
  }
  if (!ValidateBeamTable(beams, error)) return kFailed;
  return beams;
}

Status ValidateCameraModel(const CameraModel& camera, ErrorRecord& error) {
  if (!IsPlausible(camera)) return Fail(kFile, ErrorCode::kNotPossible, error);
  return kOk;
}

Status ValidateBeamTable(const BeamTable& beams, ErrorRecord& error) {
  for (const Beam& beam : beams) {
    if (!IsNearCamera(beam.origin)) return Fail(kFile, ErrorCode::kNotPossible, error);
    if (!IsUnitVector(beam.direction)) return Fail(kFile, ErrorCode::kStepFailed, error);
    if (beam.direction.z <= 0) return Fail(kFile, ErrorCode::kNotPossible, error);
  }
  return kOk;
}

Status ValidateSensorGeometry(const SensorGeometry& geometry, ErrorRecord& error) {
  if (!ValidateCameraModel(geometry.camera, error)) return kFailed;
  return ValidateBeamTable(geometry.beams, error);
}

Vec3 BeamPointAtDepth(const Beam& beam, double depth) {
  const double t = (depth - beam.origin.z) / beam.direction.z;
  return {beam.origin.x + t * beam.direction.x, beam.origin.y + t * beam.direction.y, depth};
}

}  // namespace kel
